// Core errors to Python exceptions. error_to_pyerr itself is declared in
// the binding layer (python/bind/module_exceptions.hpp), which raises it.
#pragma once

#include <memory>
#include <string>

#include "error/core_error.hpp"
#include "python/bind/module_exceptions.hpp"
#include "python/bind/pyerr.hpp"

namespace ov::py {

// A Python exception raised by Python code the module called, kept as the
// cause of a core error (CoreError::with_cause) so that it can be chained as
// `__cause__` when the error reaches Python again.
class PythonCause final : public ErrorCause {
 public:
  // Materialises `err`; needs the interpreter lock.
  explicit PythonCause(PyErr err);
  // An exception instance and its str() as already taken (str() runs Python
  // code, so a caller that needs the text too takes it once).
  PythonCause(PyRef exc, std::string text);
  ~PythonCause() override;
  PythonCause(const PythonCause&) = delete;
  PythonCause& operator=(const PythonCause&) = delete;

  std::string display() const override { return text_; }
  // The exception instance (borrowed).
  PyObject* exception() const { return exc_; }

 private:
  PyObject* exc_;
  std::string text_;  // str() of the exception (capped), taken while the lock is held
};

// `inner` with a Python exception as its cause.
CoreError with_python_cause(CoreError inner, PyErr cause);

}  // namespace ov::py
