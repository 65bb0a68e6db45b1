// Text of a model specification.
#pragma once

#include <string>


namespace ov::core {
struct ModelSpecs;
}  // namespace ov::core

namespace ov::text {

// "ModelSpecs(sense={}, vtype={}, constraints={}, max_degree={},
// max_constraint_degree={}, max_num_variables={})", "None" for absent fields.
std::string render_model_specs(const core::ModelSpecs& specs);

}  // namespace ov::text
