/*
 * Computes an analysis result from the model and caches it under key_; a compute error returns
 * before anything is cached.
 */
#include "transform/builtin_analysis.hpp"

namespace ov::transform {

transpiler::TStatus BuiltinAnalysis::run(const core::Model& model, const transpiler::PassContext&,
                                         transpiler::AnalysisCache& cache) const {
  OV_ASSIGN(auto result, compute(model));
  cache.insert(key_, std::move(result));
  return Unit{};
}

}  // namespace ov::transform
