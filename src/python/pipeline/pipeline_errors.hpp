// Framework errors as Python exceptions: through the core error of the
// framework's boundary (Transformation or Infeasible), without a record.
#pragma once

#include "pipeline/errors.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

PyErr transpiler_error_to_pyerr(pipeline::TranspilerError error);

// The value, or the error raised as above.
template <class T>
PyResult<T> or_raise(pipeline::TResult<T> result) {
  if (!result.ok()) return transpiler_error_to_pyerr(std::move(result).error());
  return std::move(result).value();
}

}  // namespace ov::py
