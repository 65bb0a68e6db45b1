/*
 * Runs a built-in analysis: it computes the result, then files it under the analysis key.
 */
#include "passes/builtin_analysis.hpp"

namespace ov::passes {

pipeline::TStatus BuiltinAnalysis::run(const core::Model& model, const pipeline::PassContext&,
                                         pipeline::AnalysisCache& cache) const {
  OV_ASSIGN(auto result, compute(model));
  // This is reached only after compute succeeds.
  cache.insert(key_, std::move(result));
  return Unit{};
}

}  // namespace ov::passes
