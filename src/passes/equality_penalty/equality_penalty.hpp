// The equality-penalty pass: every equality constraint lhs == rhs leaves the
// model and V * (lhs - rhs)^2 is added to a Min objective, taken from a Max
// one (so that a violation costs in either sense; the sense stays), the
// square reduced by the vtype product rules (b * b = b for binaries, s * s = 1
// for spins). V is penalty_scaling times the max-bias result, or times 1.0
// when that is 0.0.
//
// A linear left-hand side, the usual case, has its square written straight
// into a new quadratic part, rows and columns in ascending order, each pair
// once; other left-hand sides are multiplied out by the expression product.
//
// Errors: MissingAnalysis "orvo_model::max-bias" when the cache lacks a
// MaxBias under that key (nothing changed); at the first constraint that is
// not an equality, BuiltinPassError::Transformation named
// "equality-constraints-to-quadratic-penalty", "cannot move inequality
// constraints to objective. Transform inequality constraints to equality
// constraints first." (the equalities before it already moved); core
// failures as External.
#pragma once

#include <string>
#include <vector>

#include "core/expression.hpp"
#include "passes/builtin_transformation.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::passes {

pipeline::TStatus equality_constraints_to_penalty(double penalty_scaling, core::Model& model,
                                                    const pipeline::PassContext& context);

// The square of lhs - rhs, scaled by `weight` (an exact 0.0 empties its
// terms). Used by the pass for each constraint, with -V on a Max model.
Result<core::Expression> scaled_squared_residual(const core::Expression& lhs, double rhs,
                                                 double weight);

class EqualityConstraintsToQuadraticPenaltyPass final
    : public ContentFreeTransformation<EqualityConstraintsToQuadraticPenaltyPass> {
 public:
  static constexpr std::string_view kId =
      "orvo_model::equality-constraints-to-quadratic-penalty";
  static constexpr std::string_view kName = "equality-constraints-to-quadratic-penalty";
  static constexpr std::string_view kTag = kId;

  // Requires "orvo_model::max-bias".
  explicit EqualityConstraintsToQuadraticPenaltyPass(double penalty_scaling);
  double penalty_scaling() const { return penalty_scaling_; }
  pipeline::TResult<Artifact> apply(core::Model& model, const pipeline::PassContext& context) const;

 private:
  double penalty_scaling_;
};

}  // namespace ov::passes
