// The specs analysis: the model's shape summary, cached for passes and for
// the Python pass context.
#pragma once

#include "transform/builtin_analysis.hpp"

namespace ov::transform {

class SpecsAnalysis final : public BuiltinAnalysis {
 public:
  SpecsAnalysis();

 protected:
  // A model whose walk fails (a variable deleted elsewhere) fails with
  // External around that core error.
  transpiler::TResult<transpiler::CachedResult> compute(const core::Model& model) const override;
};

}  // namespace ov::transform
