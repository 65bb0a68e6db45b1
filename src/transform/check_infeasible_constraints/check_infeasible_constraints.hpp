// The check-infeasibile-constraints analysis: stops a run when a linear
// constraint's left-hand side cannot reach its right-hand side within the
// variables' bounds (exact comparisons, quadratic and higher-order terms not
// looked at).
#pragma once

#include "transform/builtin_analysis.hpp"

namespace ov::transform {

// ModelInfeasible at "check-infeasibile-constraints" for the first infeasible
// constraint, "constraint '{name}' is infeasible: LHS range cannot satisfy
// '{comparator} {rhs}'"; External around a failed bound lookup.
transpiler::TStatus check_infeasible_constraints(const core::Model& model);

class CheckInfeasibleConstraintsAnalysis final : public BuiltinAnalysis {
 public:
  CheckInfeasibleConstraintsAnalysis();

 protected:
  transpiler::TResult<transpiler::CachedResult> compute(const core::Model& model) const override;
};

}  // namespace ov::transform
