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

namespace ov::py {

// True on a thread that the interpreter is ending at exit: it unwinds from
// where it waited for the lock and holds none, so it must leave the
// interpreter alone. What it owns stays unreleased, as a daemon thread's own
// frames leave theirs.
// (PyGILState_Check cannot tell: it answers yes once finalization has dropped
// its thread key.)
inline bool ending_at_exit() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() && PyThreadState_GetUnchecked() == nullptr;
#elif PY_VERSION_HEX >= 0x030C0000
  return _Py_IsFinalizing() && _PyThreadState_UncheckedGet() == nullptr;
#else
  if (!_Py_IsFinalizing()) return false;
  // Before 3.12 the current thread state is the lock holder's, whichever
  // thread asks; this thread's own comes from the key, null once dropped.
  PyThreadState* holder = _PyThreadState_UncheckedGet();
  return holder == nullptr || holder != PyGILState_GetThisThreadState();
#endif
}

}  // namespace ov::py
