// The specs analysis: the model's shape summary, cached for passes and for
// the Python pass context.
#pragma once

#include "passes/builtin_analysis.hpp"

namespace ov::passes {

class SpecsAnalysis final : public BuiltinAnalysis {
 public:
  SpecsAnalysis();

 protected:
  // A model whose walk fails (a variable deleted elsewhere) fails with
  // External around that core error.
  pipeline::TResult<pipeline::CachedResult> compute(const core::Model& model) const override;
};

}  // namespace ov::passes
