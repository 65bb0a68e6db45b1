// The check-specs analysis: stops a run whose model does not meet required
// specifications, naming every aspect that does not.
#pragma once

#include <optional>
#include <string>

#include "core/model.hpp"
#include "passes/builtin_analysis.hpp"

namespace ov::passes {

// Lines "  {aspect} is '{model's}', expected '{required}'\n" for every aspect
// (sense, vtypes, constraint types, max degree, max constraint degree, max
// num variables, in this order) that `model` does not meet; none when it
// meets them all. An absent requirement accepts anything; an absent model
// value fails a present requirement.
std::string specs_mismatch_lines(const core::ModelSpecs& model, const core::ModelSpecs& required);

class CheckModelSpecsAnalysis final : public BuiltinAnalysis {
 public:
  explicit CheckModelSpecsAnalysis(core::ModelSpecs specs);
  const core::ModelSpecs& specs() const { return specs_; }

 protected:
  // BuiltinPassError::Analysis "model specs do not match the requirements:\n"
  // followed by the mismatch lines.
  pipeline::TResult<pipeline::CachedResult> compute(const core::Model& model) const override;

 private:
  core::ModelSpecs specs_;
};

}  // namespace ov::passes
