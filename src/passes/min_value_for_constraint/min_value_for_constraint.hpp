// The min-value-for-constraint analysis: the smallest value each linear
// constraint's left-hand side can take over the variables' bounds, which the
// le-to-eq pass sizes its slack variables by. Also the range of a linear
// left-hand side, shared with the infeasibility check.
#pragma once

#include <string>

#include "core/expression.hpp"
#include "passes/builtin_analysis.hpp"
#include "util/index_map.hpp"

namespace ov::passes {

// Constraint name to the minimum of its left-hand side (unbounded when it
// has no finite lower limit). No caller may rely on the order.
using MinConstraintValues = util::IndexMap<std::string, core::Bound>;

// The minimum (maximum) of `lhs`'s constant plus its linear terms over the
// bounds of their variables, in index order: zero coefficients skipped, a NaN
// one counted as negative, the first unbounded side ends the walk as
// unbounded. Callers compare it with the constraint's stored rhs.
// The error of a bound lookup is returned as it is.
Result<core::Bound> lhs_minimum(const core::Expression& lhs);
Result<core::Bound> lhs_maximum(const core::Expression& lhs);

// BuiltinPassError::Analysis for a constraint with a non-zero (or NaN)
// quadratic or higher-order term; External around a failed bound lookup.
pipeline::TResult<MinConstraintValues> min_value_for_constraint(const core::Model& model);

class MinValueForConstraintAnalysis final : public BuiltinAnalysis {
 public:
  MinValueForConstraintAnalysis();

 protected:
  pipeline::TResult<pipeline::CachedResult> compute(const core::Model& model) const override;
};

}  // namespace ov::passes
