// The check-infeasibile-constraints analysis: stops a run when a linear
// constraint's left-hand side cannot reach its right-hand side within the
// variables' bounds (exact comparisons, quadratic and higher-order terms not
// looked at).
#pragma once

#include "passes/builtin_analysis.hpp"

namespace ov::passes {

// ModelInfeasible at "check-infeasibile-constraints" for the first infeasible
// constraint, "constraint '{name}' is infeasible: LHS range cannot satisfy
// '{comparator} {rhs}'"; External around a failed bound lookup.
pipeline::TStatus check_infeasible_constraints(const core::Model& model);

class CheckInfeasibleConstraintsAnalysis final : public BuiltinAnalysis {
 public:
  CheckInfeasibleConstraintsAnalysis();

 protected:
  pipeline::TResult<pipeline::CachedResult> compute(const core::Model& model) const override;
};

}  // namespace ov::passes
