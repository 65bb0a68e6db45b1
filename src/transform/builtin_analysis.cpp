#include "transform/builtin_analysis.hpp"

namespace ov::transform {

transpiler::TStatus BuiltinAnalysis::run(const core::Model& model, const transpiler::PassContext&,
                                         transpiler::AnalysisCache& cache) const {
  auto result = compute(model);
  if (!result.ok()) return std::move(result).error();
  cache.insert(key_, std::move(result).value());
  return Unit{};
}

}  // namespace ov::transform
