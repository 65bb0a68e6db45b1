// A list argument (of variables, constraints, texts): any sequence but a str,
// its items taken by iteration and converted one by one.
#pragma once

#include <utility>
#include <vector>

#include "python/bind/convert.hpp"
#include "python/bind/ref.hpp"

namespace ov::py {

template <class T>
struct SequenceOf {
  std::vector<T> items;
};

inline constexpr const char* kStrIntoListRefusal = "Can't extract `str` to `Vec`";

// A str is refused (TypeError kStrIntoListRefusal), then anything that fails
// the interpreter's sequence check (not an instance of 'Sequence'); the
// length is only a capacity hint. The first failure of the iteration or of an
// item ends the conversion with its error. Each item is held while it is
// converted, since converters may run Python code.
template <class T>
struct FromPy<SequenceOf<T>> {
  static PyResult<SequenceOf<T>> convert(PyObject* obj) {
    if (PyUnicode_Check(obj)) return type_error(kStrIntoListRefusal);
    if (!PySequence_Check(obj)) return not_an_instance(obj, "Sequence");
    SequenceOf<T> out;
    const Py_ssize_t hint = PyObject_Size(obj);
    if (hint < 0) {
      PyErr_Clear();
    } else {
      out.items.reserve(static_cast<std::size_t>(hint));
    }
    PyRef iter = PyRef::steal(PyObject_GetIter(obj));
    if (!iter) return PyErr::fetch();
    while (PyRef item = PyRef::steal(PyIter_Next(iter.get()))) {
      auto converted = FromPy<T>::convert(item.get());
      if (!converted) return std::move(converted).error();
      out.items.push_back(std::move(*converted));
    }
    if (PyErr_Occurred()) return PyErr::fetch();
    return out;
  }
};

}  // namespace ov::py
