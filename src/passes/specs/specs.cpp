/*
 * Caches the model's ModelSpecs as an analysis result under the name "specs", turning a failed
 * model.specs() into an External transpiler error.
 */
#include "passes/specs/specs.hpp"

#include "core/model.hpp"
#include "passes/builtin_ids.hpp"

namespace ov::passes {

SpecsAnalysis::SpecsAnalysis() : BuiltinAnalysis("specs", ids::kSpecs) {}

pipeline::TResult<pipeline::CachedResult> SpecsAnalysis::compute(
    const core::Model& model) const {
  Result<core::ModelSpecs> specs = model.specs();
  if (!specs.ok()) return pipeline::TranspilerError::external(std::move(specs).error());
  return pipeline::CachedResult::of(std::move(specs).value());
}

}  // namespace ov::passes
