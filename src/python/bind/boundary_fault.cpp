/*
 * Creates the BoundaryFault exception type once, on first use, and raises it with a captured
 * fault's message; abort_at_boundary ends the process instead.
 */
#include "python/bind/boundary_fault.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "python/bind/once_flag.hpp"

namespace ov::py {
namespace {

OnceFlag g_boundary_fault_made;
PyObject* g_boundary_fault = nullptr;

}  // namespace

PyObject* boundary_fault_type() {
  const bool made = g_boundary_fault_made.call([] {
    PyObject* t = PyErr_NewExceptionWithDoc(
        "builtins.BoundaryFault",
        "A fault of the native code outside an operation's core work.\n\n"
        "Derives from BaseException so that `except Exception` does not swallow it.",
        PyExc_BaseException, nullptr);
    if (t == nullptr) {
      // Reports the pending creation error before fault is called.
      PyErr_WriteUnraisable(nullptr);
      fault("failed to create the boundary fault exception type");
    }
    g_boundary_fault = t;
    return true;
  });
  return made ? g_boundary_fault : nullptr;
}

bool is_boundary_fault(PyObject* exc) {
  // Before the type exists no exception can be an instance of it, and checking the flag avoids
  // creating the type just for a test.
  if (!g_boundary_fault_made.is_set()) return false;
  return PyObject_TypeCheck(exc, reinterpret_cast<PyTypeObject*>(g_boundary_fault));
}

void raise_boundary_fault(const CapturedFault& fault) {
  PyObject* type = boundary_fault_type();
  if (type == nullptr) return;  // the flag's error stays pending
  const std::string& text = fault.message ? *fault.message : std::string(kOuterFallback);
  // "replace" turns invalid UTF-8 in the message into replacement characters instead of failing.
  PyObject* msg = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (msg == nullptr) return;  // the decode error stays pending
  PyErr_SetObject(type, msg);
  Py_DECREF(msg);
}

void abort_at_boundary() noexcept {
  std::fputs("uncaught panic at ffi boundary\n", stderr);
  // abort does not flush stdio buffers, so the line is flushed first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace ov::py
