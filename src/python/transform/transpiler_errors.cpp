/*
 * Raises a framework error by first converting it into a core error.
 */
#include "python/transform/transpiler_errors.hpp"

namespace ov::py {

PyErr transpiler_error_to_pyerr(transpiler::TranspilerError error) {
  return error_to_pyerr(transpiler::transpiler_error_into_core_error(std::move(error)));
}

}  // namespace ov::py
