// The ge-to-le pass: every greater-or-equal constraint becomes a
// less-or-equal one with both sides negated (lhs by negate_in_place, so
// stored zeros stay 0.0). Names, order and the environment are kept. Its
// artifact carries no data.
#pragma once

#include "core/constraint.hpp"
#include "passes/builtin_transformation.hpp"

namespace ov::passes {

void ge_to_le_constraints(core::ConstraintCollection& constraints);

class GeToLeConstraintsPass final : public ContentFreeTransformation<GeToLeConstraintsPass> {
 public:
  static constexpr std::string_view kId = "orvo_model::ge-to-le-constraints";
  static constexpr std::string_view kName = "ge-to-le-constraints";
  static constexpr std::string_view kTag = kId;

  GeToLeConstraintsPass() = default;
  pipeline::TResult<Artifact> apply(core::Model& model, const pipeline::PassContext&) const {
    ge_to_le_constraints(model.constraints);
    return NoArtifact{};
  }
};

}  // namespace ov::passes
