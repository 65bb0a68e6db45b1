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

#include "core/model.hpp"
#include "passes/builtin_transformation.hpp"
#include "passes/equality_penalty/equality_penalty.hpp"
#include "passes/le_to_eq/le_to_eq_artifact.hpp"

namespace ov::passes {

pipeline::TResult<std::vector<std::string>> le_to_eq_constraints(
    core::Model& model, const pipeline::PassContext& context);

// Removes the slack columns present (the others keep their order), then
// merges identical samples.
pipeline::TResult<core::Solution> le_to_eq_backward(
    const LeToEqConstraintsArtifact& artifact, core::Solution solution);

class LeToEqConstraintsPass final
    : public TypedTransformation<LeToEqConstraintsPass, LeToEqConstraintsArtifact> {
 public:
  static constexpr std::string_view kId = "orvo_model::le-to-eq-constraints";
  static constexpr std::string_view kName = "le-to-eq-constraints";
  // Records file this artifact under the equality-penalty tag, which is what
  // its backward function expects.
  static constexpr std::string_view kTag = EqualityConstraintsToQuadraticPenaltyPass::kId;
  static constexpr auto decode = &decode_le_to_eq_artifact;
  static constexpr auto backward = &le_to_eq_backward;

  // Requires "orvo_model::min-value-for-constraint".
  LeToEqConstraintsPass();
  pipeline::TResult<Artifact> apply(core::Model& model,
                                      const pipeline::PassContext& context) const {
    OV_ASSIGN(auto slack, le_to_eq_constraints(model, context));
    return Artifact{std::move(slack)};
  }
};

}  // namespace ov::passes
