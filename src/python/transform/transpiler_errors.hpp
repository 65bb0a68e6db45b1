// Framework errors as Python exceptions: through the core error of the
// framework's boundary (Transformation or Infeasible), without a record.
#pragma once

#include "python/bind/bind.hpp"
#include "transpiler/errors.hpp"

namespace ov::py {

PyErr transpiler_error_to_pyerr(transpiler::TranspilerError error);

// The value, or the error raised as above.
template <class T>
PyResult<T> or_raise(transpiler::TResult<T> result) {
  if (!result.ok()) return transpiler_error_to_pyerr(std::move(result).error());
  return std::move(result).value();
}

}  // namespace ov::py
