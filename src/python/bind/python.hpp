// The one include of the interpreter's headers, with the few shims that keep
// the binding layer identical across the supported CPython versions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ov::py::compat {

// Takes the pending exception as one normalised object (null when none).
inline PyObject* get_raised_exception() {
#if PY_VERSION_HEX >= 0x030C0000
  return PyErr_GetRaisedException();
#else
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return nullptr;
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
#endif
}

// Sets `exc` (an exception instance; the reference is stolen) as pending.
inline void set_raised_exception(PyObject* exc) {
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exc);
#else
  PyObject* type = Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exc)));
  PyErr_Restore(type, exc, PyException_GetTraceback(exc));
#endif
}

// Looks up an attribute without raising AttributeError when it is missing:
// 1 and a new reference in *out when found, 0 when missing, -1 with an
// exception set on any other failure. A missing attribute costs no exception
// object, which matters where most lookups miss.
inline int get_optional_attr(PyObject* obj, PyObject* name, PyObject** out) {
#if PY_VERSION_HEX >= 0x030D0000
  return PyObject_GetOptionalAttr(obj, name, out);
#else
  return _PyObject_LookupAttr(obj, name, out);
#endif
}

}  // namespace ov::py::compat
