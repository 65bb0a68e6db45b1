// The ge-to-le pass: every greater-or-equal constraint becomes a
// less-or-equal one with both sides negated (lhs by negate_in_place, so
// stored zeros stay 0.0). Names, order and the environment are kept. Its
// artifact carries no data.
#pragma once

#include "core/constraint.hpp"
#include "transform/builtin_transformation.hpp"

namespace ov::transform {

void ge_to_le_constraints(core::ConstraintCollection& constraints);

class GeToLeConstraintsPass final : public BuiltinTransformation {
 public:
  GeToLeConstraintsPass();
  transpiler::TResult<transpiler::ErasedArtifact> forward(
      core::Model& model, const transpiler::PassContext& context) const override;
};

}  // namespace ov::transform
