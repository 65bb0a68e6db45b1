// List arguments: a sequence (a list, a tuple, ...) whose items convert one by
// one. A str is refused although it is a sequence: its characters are never
// what a caller means.
#pragma once

#include <vector>

#include "python/bind/bind.hpp"

namespace ov::py {

inline constexpr const char* kStrIntoList = "a str cannot be extracted into a list";

template <class T>
struct FromPy<std::vector<T>> {
  static PyResult<std::vector<T>> convert(PyObject* obj) {
    if (PyUnicode_Check(obj)) return type_error(kStrIntoList);
    if (!PySequence_Check(obj)) return not_an_instance(obj, "Sequence");
    std::vector<T> out;
    const Py_ssize_t hint = PySequence_Size(obj);
    if (hint < 0) {
      (void)PyErr::fetch();  // only a capacity hint
    } else {
      out.reserve(static_cast<std::size_t>(hint));
    }
    PyRef iter = PyRef::steal(PyObject_GetIter(obj));
    if (!iter) return PyErr::fetch();
    while (PyObject* item = PyIter_Next(iter.get())) {
      PyRef held = PyRef::steal(item);
      auto value = FromPy<T>::convert(item);
      if (!value) return std::move(value).error();
      out.push_back(std::move(*value));
    }
    if (PyErr_Occurred()) return PyErr::fetch();
    return out;
  }
};

}  // namespace ov::py
