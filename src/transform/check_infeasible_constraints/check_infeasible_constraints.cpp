/*
 * Fails a run on the first constraint whose left-hand side, within the bounds that lhs_minimum and
 * lhs_maximum report, cannot meet the right-hand side. The analysis caches a CheckPassed marker
 * only when every constraint passes; bound-lookup failures surface as External.
 */
#include "transform/check_infeasible_constraints/check_infeasible_constraints.hpp"

#include "core/model.hpp"
#include "core/tolerance.hpp"
#include "transform/builtin_ids.hpp"
#include "transform/min_value_for_constraint/min_value_for_constraint.hpp"
#include "util/float_text.hpp"

namespace ov::transform {

namespace {

// This text serves as the analysis name and as the location of the ModelInfeasible error.
constexpr const char* kName = "check-infeasibile-constraints";

// Whether the constraint cannot hold; a failed bound lookup is the error.
Result<bool> infeasible(const core::Constraint& c) {
  const double rhs = c.rhs;
  // A bound that is not a value never makes a constraint infeasible. For example, with a minimum
  // of 3, "lhs <= 2" is infeasible, while an unbounded minimum passes.
  switch (c.comparator) {
    case core::Comparator::Le: {
      OV_ASSIGN(const core::Bound min, lhs_minimum(c.lhs));
      return min.is_value() && min.value > rhs;
    }
    case core::Comparator::Ge: {
      OV_ASSIGN(const core::Bound max, lhs_maximum(c.lhs));
      return max.is_value() && max.value < rhs;
    }
    case core::Comparator::Eq: {
      OV_ASSIGN(const core::Bound min, lhs_minimum(c.lhs));
      OV_ASSIGN(const core::Bound max, lhs_maximum(c.lhs));
      // Eq needs both bounds as values. It fails when rhs lies outside [min, max].
      return min.is_value() && max.is_value() && (min.value > rhs || max.value < rhs);
    }
  }
  // This is reached only for a comparator value outside the three handled cases, which then counts
  // as feasible.
  return false;
}

}  // namespace

transpiler::TStatus check_infeasible_constraints(const core::Model& model) {
  // Constraints are checked in the collection's order, and the first infeasible one ends the
  // check.
  for (const auto& [name, constraint] : model.constraints) {
    Result<bool> bad = infeasible(constraint);
    if (!bad.ok()) return transpiler::TranspilerError::external(std::move(bad).error());
    if (bad.value()) {
      std::string reason = "constraint '" + name + "' is infeasible: LHS range cannot satisfy '";
      reason += core::comparator_text(constraint.comparator);
      reason += ' ';
      util::append_number_text(reason, constraint.rhs);
      reason += '\'';
      return transpiler::TranspilerError::model_infeasible(kName, std::move(reason));
    }
  }
  return Unit{};
}

CheckInfeasibleConstraintsAnalysis::CheckInfeasibleConstraintsAnalysis()
    : BuiltinAnalysis(kName, ids::kCheckInfeasibleConstraints) {}

transpiler::TResult<transpiler::CachedResult> CheckInfeasibleConstraintsAnalysis::compute(
    const core::Model& model) const {
  OV_TRY(check_infeasible_constraints(model));
  return transpiler::CachedResult::of(CheckPassed{});
}

}  // namespace ov::transform
