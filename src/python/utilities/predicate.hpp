// Answers of Python callables that decide (filters): the answer is read by
// the bool conversion (FromPy<bool>), and a failure of the callable becomes
// PyComputationError "error during computation: {Type}: {str}" with the
// exception as its `__cause__` (an exception that passes through is returned
// as it is).
#pragma once

#include <string>
#include <utility>

#include "python/errors/error_map.hpp"

namespace ov::py {

// When str() of the exception fails, its text is "<exception str() failed>".
inline PyErr computation_error(PyErr err) {
  if (err.passes_through()) return err;
  PyObject* exc = err.materialize();
  std::string text = type_qualname(exc);
  text += ": ";
  text += str_of(exc, "<exception str() failed>");
  return error_to_pyerr(
      with_python_cause(CoreError(ErrorKind::Computation, ErrString(std::move(text))), std::move(err)));
}

}  // namespace ov::py
