/*
 * Scans the objective's linear, quadratic and higher-order coefficients for the largest absolute
 * value. The analysis returns that value as its cached result.
 */
#include "passes/max_bias/max_bias.hpp"

#include <cmath>

#include "core/model.hpp"
#include "passes/builtin_ids.hpp"

namespace ov::passes {

MaxBias max_bias(const core::Expression& objective) {
  double m = 0.0;
  auto take = [&](double c) {
    // For example, the coefficients -3, 0, NaN and 2 give 3.
    if (c == 0.0 || std::isnan(c)) return;
    m = std::max(m, std::fabs(c));
  };
  for (const auto& term : objective.linear.entries()) take(term.bias);
  if (objective.quadratic) {
    for (const auto& row : objective.quadratic->rows()) {
      for (const auto& term : row.neighborhood.entries()) take(term.bias);
    }
  }
  if (objective.higher_order) {
    for (const auto& [indices, c] : *objective.higher_order) take(c);
  }
  return MaxBias{m};
}

MaxBiasAnalysis::MaxBiasAnalysis() : BuiltinAnalysis("max-bias", ids::kMaxBias) {}

pipeline::TResult<pipeline::CachedResult> MaxBiasAnalysis::compute(
    const core::Model& model) const {
  return pipeline::CachedResult::of(max_bias(model.objective));
}

}  // namespace ov::passes
