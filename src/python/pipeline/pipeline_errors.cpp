/*
 * Raises framework errors as Python exceptions by way of their core error.
 */
#include "python/pipeline/pipeline_errors.hpp"

namespace ov::py {

PyErr transpiler_error_to_pyerr(pipeline::TranspilerError error) {
  return error_to_pyerr(pipeline::transpiler_error_into_core_error(std::move(error)));
}

}  // namespace ov::py
