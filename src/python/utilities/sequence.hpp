// List arguments: a sequence (a list, a tuple, ...) whose items convert one by
// one. A str is refused although it is a sequence: its characters are never
// what a caller means.
#pragma once

#include <algorithm>
#include <vector>

#include "python/bind/bind.hpp"

namespace ov::py {

inline constexpr const char* kStrIntoList = "a str cannot be extracted into a list";

// Room to reserve for the items of `obj` before reading them, given the
// length it reports. Only an exact list or tuple knows its length for
// certain; any other length comes from Python code (`__len__`,
// `__length_hint__`) that may report whatever it likes, so no more than
// kUntrustedRoom items are reserved on its word, and the vector grows past
// that as the items come.
inline constexpr std::size_t kUntrustedRoom = 1024;

inline std::size_t room_for(PyObject* obj, Py_ssize_t reported) {
  if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) return static_cast<std::size_t>(Py_SIZE(obj));
  return std::min(static_cast<std::size_t>(std::max<Py_ssize_t>(reported, 0)), kUntrustedRoom);
}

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
    out.reserve(room_for(obj, hint));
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
