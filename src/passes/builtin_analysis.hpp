// What the built-in analyses share: a fixed name and key, nothing required,
// and the glue that stores a computed result under the key (a failed
// computation leaves the cache as it was).
#pragma once

#include <string>
#include <string_view>

#include "pipeline/plan.hpp"

namespace ov::passes {

// The result the two checks store: its presence records that the check passed.
struct CheckPassed {};

class BuiltinAnalysis : public pipeline::AnalysisPass {
 public:
  BuiltinAnalysis(std::string_view name, std::string_view key) : name_(name), key_(key) {}

  std::string_view name() const final { return name_; }
  const std::string& provides() const final { return key_; }
  pipeline::KeyList requires_() const final { return {}; }
  pipeline::TStatus run(const core::Model& model, const pipeline::PassContext& context,
                          pipeline::AnalysisCache& cache) const final;
  std::string fmt() const final { return pipeline::pass_text(pipeline::kAnalysisGlyph, name_); }

 protected:
  virtual pipeline::TResult<pipeline::CachedResult> compute(const core::Model& model) const = 0;

 private:
  std::string name_;
  std::string key_;
};

// The cached result under `key` when it is exactly a T; MissingAnalysis with
// the key when the key is absent or holds a result of another type.
template <typename T>
pipeline::TResult<const T*> cached_result(const pipeline::PassContext& context,
                                            std::string_view key) {
  const pipeline::CachedResult* found = context.cache.get(key);
  const T* value = found ? found->get_if<T>() : nullptr;
  if (value == nullptr) return pipeline::TranspilerError::missing_analysis(std::string(key));
  return value;
}

}  // namespace ov::passes
