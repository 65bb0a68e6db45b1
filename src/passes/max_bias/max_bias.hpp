// The max-bias analysis: the largest absolute coefficient of the objective
// (offset and constraints not read), which scales the equality penalty.
#pragma once

#include "core/expression.hpp"
#include "passes/builtin_analysis.hpp"

namespace ov::passes {

struct MaxBias {
  double val = 0.0;
};

// Zero and NaN coefficients are skipped; 0.0 without any other.
MaxBias max_bias(const core::Expression& objective);

class MaxBiasAnalysis final : public BuiltinAnalysis {
 public:
  MaxBiasAnalysis();

 protected:
  pipeline::TResult<pipeline::CachedResult> compute(const core::Model& model) const override;
};

}  // namespace ov::passes
