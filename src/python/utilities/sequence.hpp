// List arguments: a sequence (a list, a tuple, ...) whose items convert one by
// one. A str is refused although it is a sequence: its characters are never
// what a caller means.
#pragma once

#include <vector>

#include "python/bind/bind.hpp"

namespace ov::py {

inline constexpr const char* kStrIntoList = "a str cannot be extracted into a list";

// The sequence rule for any list argument: `item` turns one element (held
// while it runs) into a PyResult<T>; its first failure ends the conversion.
template <class T, class Item>
PyResult<std::vector<T>> extract_sequence(PyObject* obj, Item&& item) {
  if (PyUnicode_Check(obj)) return type_error(kStrIntoList);
  if (!PySequence_Check(obj)) return not_an_instance(obj, "Sequence");
  std::vector<T> out;
  const Py_ssize_t hint = PySequence_Size(obj);
  if (hint < 0) {
    if (PyErr err = PyErr::fetch(); err.passes_through()) return err;  // else only a capacity hint
  } else {
    out.reserve(static_cast<std::size_t>(hint));
  }
  PyRef iter = PyRef::steal(PyObject_GetIter(obj));
  if (!iter) return PyErr::fetch();
  while (PyObject* element = PyIter_Next(iter.get())) {
    PyRef held = PyRef::steal(element);
    PyResult<T> value = item(element);
    OV_TRY(value);
    out.push_back(std::move(*value));
  }
  if (PyErr_Occurred()) return PyErr::fetch();
  return out;
}

template <class T>
struct FromPy<std::vector<T>> {
  static PyResult<std::vector<T>> convert(PyObject* obj) {
    return extract_sequence<T>(obj, [](PyObject* element) { return FromPy<T>::convert(element); });
  }
};

}  // namespace ov::py
