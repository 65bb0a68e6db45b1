/*
 * Caches the model's specs summary under the specs key. A failed specs walk becomes an External
 * error; otherwise the summary itself is the cached result.
 */
#include "transform/specs/specs.hpp"

#include "core/model.hpp"
#include "transform/builtin_ids.hpp"

namespace ov::transform {

SpecsAnalysis::SpecsAnalysis() : BuiltinAnalysis("specs", ids::kSpecs) {}

transpiler::TResult<transpiler::CachedResult> SpecsAnalysis::compute(
    const core::Model& model) const {
  Result<core::ModelSpecs> specs = model.specs();
  if (!specs.ok()) return transpiler::TranspilerError::external(std::move(specs).error());
  return transpiler::CachedResult::of(std::move(specs).value());
}

}  // namespace ov::transform
