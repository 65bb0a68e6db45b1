// The `compress` argument of the encode methods: absent means compress, None
// means store, otherwise a bool or a NumPy boolean scalar. Absent and None
// differ here, so the parameter has its own slot conversion.
#pragma once

#include <cstring>
#include <optional>

#include "python/bind/call.hpp"

namespace ov::py {

struct CompressArg {
  bool compress = true;
};

namespace detail {

// NumPy's boolean scalar (`numpy.bool_`, `numpy.bool` from NumPy 2), told by
// its type's module and name so that NumPy need not be imported.
inline bool is_numpy_bool(PyObject* obj) {
  const char* name = Py_TYPE(obj)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

template <>
struct ArgConv<CompressArg> {
  static constexpr bool nullable = true;
  static PyResult<CompressArg> convert(PyObject* obj) {
    if (obj == nullptr) return CompressArg{true};
    if (obj == Py_None) return CompressArg{false};
    if (PyBool_Check(obj)) return CompressArg{obj == Py_True};
    if (is_numpy_bool(obj)) {
      const int truth = PyObject_IsTrue(obj);
      if (truth < 0) return PyErr::fetch();
      return CompressArg{truth == 1};
    }
    return not_an_instance(obj, "bool");
  }
};

}  // namespace detail
}  // namespace ov::py
