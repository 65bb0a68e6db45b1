/*
 * Rejects a model when the left-hand side range of some constraint, taken from the minimum and
 * maximum bound lookups, cannot reach its right-hand side. The analysis caches a pass marker when
 * every constraint is feasible.
 */
#include "passes/check_infeasible_constraints/check_infeasible_constraints.hpp"

#include "core/model.hpp"
#include "core/tolerance.hpp"
#include "passes/builtin_ids.hpp"
#include "passes/min_value_for_constraint/min_value_for_constraint.hpp"
#include "util/float_text.hpp"

namespace ov::passes {

namespace {

constexpr const char* kName = "check-infeasibile-constraints";

// Whether the constraint cannot hold; a failed bound lookup is the error.
Result<bool> infeasible(const core::Constraint& c) {
  const double rhs = c.rhs;
  switch (c.comparator) {
    case core::Comparator::Le: {
      OV_ASSIGN(const core::Bound min, lhs_minimum(c.lhs));
      // A bound that is not a plain value is never taken as proof of infeasibility; for example, a
      // minimum of 5 against Le 3 fails because 5 > 3.
      return min.is_value() && min.value > rhs;
    }
    case core::Comparator::Ge: {
      OV_ASSIGN(const core::Bound max, lhs_maximum(c.lhs));
      return max.is_value() && max.value < rhs;
    }
    case core::Comparator::Eq: {
      OV_ASSIGN(const core::Bound min, lhs_minimum(c.lhs));
      OV_ASSIGN(const core::Bound max, lhs_maximum(c.lhs));
      // An equality fails when the right-hand side lies outside [min, max], and only when both
      // bounds are values.
      return min.is_value() && max.is_value() && (min.value > rhs || max.value < rhs);
    }
  }
  // This is reached only for a comparator outside the three cases handled above.
  return false;
}

}  // namespace

pipeline::TStatus check_infeasible_constraints(const core::Model& model) {
  // Constraints are checked in the collection's order, and the first infeasible one stops the
  // scan.
  for (const auto& [name, constraint] : model.constraints) {
    Result<bool> bad = infeasible(constraint);
    if (!bad.ok()) return pipeline::TranspilerError::external(std::move(bad).error());
    if (bad.value()) {
      std::string reason = "constraint '" + name + "' is infeasible: LHS range cannot satisfy '";
      reason += core::comparator_text(constraint.comparator);
      reason += ' ';
      util::append_number_text(reason, constraint.rhs);
      reason += '\'';
      return pipeline::TranspilerError::model_infeasible(kName, std::move(reason));
    }
  }
  return Unit{};
}

CheckInfeasibleConstraintsAnalysis::CheckInfeasibleConstraintsAnalysis()
    : BuiltinAnalysis(kName, ids::kCheckInfeasibleConstraints) {}

pipeline::TResult<pipeline::CachedResult> CheckInfeasibleConstraintsAnalysis::compute(
    const core::Model& model) const {
  OV_TRY(check_infeasible_constraints(model));
  return pipeline::CachedResult::of(CheckPassed{});
}

}  // namespace ov::passes
