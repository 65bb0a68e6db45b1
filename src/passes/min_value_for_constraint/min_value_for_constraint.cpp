/*
 * Computes, for every constraint of a model, the least value its left-hand side can take under its
 * variables' bounds, and hands that map to the pipeline as a cached analysis. Each constraint is
 * first screened by has_live_term for quadratic and higher-order coefficients, then summed by
 * lhs_extreme. The first failure stops the walk and becomes the analysis's error.
 */
#include "passes/min_value_for_constraint/min_value_for_constraint.hpp"

#include <cmath>

#include "core/model.hpp"
#include "passes/builtin_ids.hpp"

namespace ov::passes {

namespace {

// Each term takes the bound that drives the sum toward the wanted end. For a minimum with offset
// 1, 2x with x in [1,5] adds 2*1 and -3y with y in [0,4] adds -3*4, giving 1 + 2 - 12 = -9.
Result<core::Bound> lhs_extreme(const core::Expression& lhs, bool minimum) {
  // The constant a substitution may leave on the left shifts the whole range.
  double sum = lhs.offset == 0.0 ? 0.0 : lhs.offset;
  for (const core::OneVarTerm& term : lhs.linear.entries()) {
    const double c = term.bias;
    // Skipped before the bound lookup, so a zero coefficient on a variable with an unbounded side,
    // or on one whose lookup would fail, changes nothing.
    if (c == 0.0) continue;
    OV_ASSIGN(const core::Bounds bounds, core::VarRef(lhs.envidx, term.idx).bounds());
    const bool positive = c >= 0.0;  // false for NaN
    const core::Bound& side = (positive == minimum) ? bounds.lower : bounds.upper;
    // Returning here leaves the later terms' bound lookups unmade, so their errors go unreported.
    if (side.unbounded) return core::Bound::unlimited();
    sum += c * side.value;
  }
  return core::Bound::of(sum);
}

bool has_live_term(const core::Expression& lhs, bool quadratic) {
  auto live = [](double c) { return c != 0.0 || std::isnan(c); };
  if (quadratic) {
    if (!lhs.quadratic) return false;
    for (const auto& row : lhs.quadratic->rows()) {
      for (const auto& term : row.neighborhood.entries()) {
        if (live(term.bias)) return true;
      }
    }
    return false;
  }
  if (!lhs.higher_order) return false;
  for (const auto& [indices, c] : *lhs.higher_order) {
    if (live(c)) return true;
  }
  return false;
}

constexpr const char* kName = "min-value-for-constraint";

}  // namespace

Result<core::Bound> lhs_minimum(const core::Expression& lhs) { return lhs_extreme(lhs, true); }
Result<core::Bound> lhs_maximum(const core::Expression& lhs) { return lhs_extreme(lhs, false); }

pipeline::TResult<MinConstraintValues> min_value_for_constraint(const core::Model& model) {
  using pipeline::BuiltinPassError;
  using pipeline::TranspilerError;
  MinConstraintValues values;
  for (const auto& [name, constraint] : model.constraints) {
    // Quadratic is tested first, so a constraint holding both kinds of term is reported as
    // quadratic.
    for (const bool quadratic : {true, false}) {
      if (has_live_term(constraint.lhs, quadratic)) {
        return TranspilerError::external(BuiltinPassError::analysis(
            kName, "constraint '" + name + "' contains " +
                       (quadratic ? "quadratic" : "higher-order") +
                       " terms. This is not supported, constraints must be linear."));
      }
    }
    Result<core::Bound> minimum = lhs_minimum(constraint.lhs);
    if (!minimum.ok()) return TranspilerError::external(std::move(minimum).error());
    values.insert_or_assign(name, minimum.value());
  }
  return values;
}

MinValueForConstraintAnalysis::MinValueForConstraintAnalysis()
    : BuiltinAnalysis(kName, ids::kMinValueForConstraint) {}

pipeline::TResult<pipeline::CachedResult> MinValueForConstraintAnalysis::compute(
    const core::Model& model) const {
  OV_ASSIGN(auto values, min_value_for_constraint(model));
  return pipeline::CachedResult::of(std::move(values));
}

}  // namespace ov::passes
