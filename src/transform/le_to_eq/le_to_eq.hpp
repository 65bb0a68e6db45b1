// The le-to-eq pass: every less-or-equal constraint lhs <= rhs gets an
// Integer slack variable "slack_{name}" (on a taken name the environment's
// fallback name) with bounds [minimum of lhs from the min-value analysis,
// rhs] and becomes lhs - slack == 0. Eq and Ge constraints stay. The slack
// names, in constraint order, are the artifact, which carries the
// equality-penalty pass's tag.
//
// Errors: MissingAnalysis "orvo_model::min-value-for-constraint" when the
// cache lacks a MinConstraintValues under that key (nothing changed);
// BuiltinPassError::Transformation named "le-to-eq-constraints", "cache does
// not contain an entry for constraint '{name}'"; a core failure creating or
// checking the slack variable (for example a fractional rhs) as External.
// The constraints before the failing one stay converted.
#pragma once

#include <string>
#include <vector>

#include "serializer/artifact_messages.hpp"
#include "transform/builtin_transformation.hpp"

namespace ov::core {
struct Model;
struct Solution;
}  // namespace ov::core

namespace ov::transform {

transpiler::TResult<std::vector<std::string>> le_to_eq_constraints(
    core::Model& model, const transpiler::PassContext& context);

// Removes the slack columns present (the others keep their order), then
// merges identical samples.
transpiler::TResult<core::Solution> le_to_eq_backward(
    const ser::LeToEqConstraintsArtifact& artifact, core::Solution solution);

class LeToEqConstraintsPass final : public BuiltinTransformation {
 public:
  // Requires "orvo_model::min-value-for-constraint".
  LeToEqConstraintsPass();
  transpiler::TResult<transpiler::ErasedArtifact> forward(
      core::Model& model, const transpiler::PassContext& context) const override;
};

}  // namespace ov::transform
