// Plans: ordered steps, each a pass of one of five kinds or a nested
// pipeline; the interfaces the passes implement; the per-run analysis cache
// and the context through which passes read it.
//
// Promises:
//  - A pass never changes itself while it works; its identity operations
//    (id, name, requires, provides, invalidates, branches) give the same
//    answer every time they are asked. Texts and lists they return are
//    borrowed from the pass.
//  - Steps share their passes by handle: copying a step never copies a pass,
//    and one pass may stand in several plans (or twice in one).
//  - A pass's concrete type is recovered from its step with dynamic_cast.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "pipeline/errors.hpp"
#include "pipeline/record.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::pipeline {

// One result in the cache: a shared value of any type, with its type.
struct CachedResult {
  std::shared_ptr<const void> value;
  const std::type_info* type = nullptr;

  template <typename T>
  static CachedResult of(T v) {
    return {std::make_shared<const T>(std::move(v)), &typeid(T)};
  }
  // The value when it is exactly a T, else null.
  template <typename T>
  const T* get_if() const {
    if (type == nullptr || *type != typeid(T)) return nullptr;
    return static_cast<const T*>(value.get());
  }
};

// Analysis results of one run, by key. Copies share the results.
class AnalysisCache {
 public:
  // Replaces (and releases) any result under the key.
  void insert(std::string key, CachedResult result);
  // Every entry of `other`, each replacing any under its key.
  void insert_all(const AnalysisCache& other);
  const CachedResult* get(std::string_view key) const;
  // Removes each listed key that has an entry.
  void remove_all(std::span<const std::string> keys);
  std::size_t size() const { return map_.size(); }
  bool contains(std::string_view key) const { return get(key) != nullptr; }
  // f(result) for every entry, in no fixed order.
  template <typename F>
  void for_each_result(F&& f) const {
    for (const auto& entry : map_) f(entry.second);
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, CachedResult, Hash, std::equal_to<>> map_;
};

// The read-only view of a cache handed to passes: the run's cache as it was
// before the step (an analysis or a composite writes into a cache of its
// own, which joins the run's after the step).
struct PassContext {
  const AnalysisCache& cache;
  // During a run, the handle that owns `cache`: a pass may keep it past its
  // step, and the run then copies its cache before it next writes, so that
  // what the handle shows never changes. Null outside a run.
  std::shared_ptr<const AnalysisCache> shared = nullptr;
};

struct PlanStep;
using Steps = std::vector<PlanStep>;

// The steps a control-flow pass chose, and the name they are recorded under.
struct ControlFlowPlan {
  std::string name;
  Steps steps;
};

using KeyList = std::span<const std::string>;

class TransformationPass {
 public:
  virtual ~TransformationPass() = default;
  virtual std::string_view id() const = 0;
  virtual std::string_view name() const = 0;
  virtual KeyList requires_() const = 0;
  virtual KeyList invalidates() const = 0;
  virtual TResult<ErasedArtifact> forward(core::Model& model, const PassContext& context) const = 0;
  virtual std::string fmt() const = 0;
};

class AnalysisPass {
 public:
  virtual ~AnalysisPass() = default;
  virtual std::string_view name() const = 0;
  virtual const std::string& provides() const = 0;
  virtual KeyList requires_() const = 0;
  // Stores its result in `cache` under provides(); reads earlier results
  // through `context`.
  virtual TStatus run(const core::Model& model, const PassContext& context,
                      AnalysisCache& cache) const = 0;
  virtual std::string fmt() const = 0;
};

class MetaAnalysisPass {
 public:
  virtual ~MetaAnalysisPass() = default;
  virtual std::string_view name() const = 0;
  virtual const std::string& provides() const = 0;
  // `rest`: the steps of its own list from itself to the end.
  virtual TStatus run(std::span<const PlanStep> rest, AnalysisCache& cache) const = 0;
  virtual std::string fmt() const = 0;
};

class ControlFlowPass {
 public:
  virtual ~ControlFlowPass() = default;
  virtual std::string_view name() const = 0;
  virtual KeyList requires_() const = 0;
  virtual KeyList provides() const = 0;
  virtual KeyList invalidates() const = 0;
  // Every step list run() may return, in a fixed order; empty when unknown.
  virtual std::span<const Steps> branches() const = 0;
  virtual TResult<ControlFlowPlan> run(const core::Model& model,
                                       const PassContext& context) const = 0;
  virtual std::string fmt() const = 0;
};

class CompositePass {
 public:
  virtual ~CompositePass() = default;
  virtual std::string_view id() const = 0;
  virtual std::string_view name() const = 0;
  virtual KeyList requires_() const = 0;
  virtual const std::string& provides() const = 0;
  virtual KeyList invalidates() const = 0;
  virtual TResult<ErasedArtifact> forward(core::Model& model, const PassContext& context,
                                          AnalysisCache& cache) const = 0;
  virtual std::string fmt() const = 0;
};

struct Pipeline {
  std::string name;
  Steps steps;
};

enum class StepKind : std::uint8_t {
  Transformation = 0,
  Analysis = 1,
  MetaAnalysis = 2,
  ControlFlow = 3,
  Composite = 4,
  Pipeline = 5,
};

struct PlanStep {
  using Handle = std::variant<std::shared_ptr<const TransformationPass>,
                              std::shared_ptr<const AnalysisPass>,
                              std::shared_ptr<const MetaAnalysisPass>,
                              std::shared_ptr<const ControlFlowPass>,
                              std::shared_ptr<const CompositePass>,
                              std::shared_ptr<const Pipeline>>;
  Handle handle;

  // A null handle is a fault.
  PlanStep(Handle h);  // NOLINT: every handle is a step
  PlanStep(const PlanStep&) = default;
  PlanStep(PlanStep&&) noexcept = default;
  // The value replaced goes as a destroyed step's does.
  PlanStep& operator=(PlanStep other) noexcept {
    handle.swap(other.handle);
    return *this;
  }
  // A nested plan (a pipeline or a control-flow pass) this step holds alone
  // is taken apart one level at a time, however deep it nests: the nested
  // plans its steps hold alone wait in a list of the outermost such step
  // instead of being released from inside its frame.
  ~PlanStep();

  StepKind kind() const { return static_cast<StepKind>(handle.index()); }
  template <typename T>
  const T& get() const {
    return *std::get<std::shared_ptr<const T>>(handle);
  }
};

// The pass texts: the glyph of the kind, a blank and the name.
inline constexpr std::string_view kTransformationGlyph = "\xE2\x9A\x99\xEF\xB8\x8F ";
inline constexpr std::string_view kAnalysisGlyph = "\xF0\x9F\x94\x8E ";
inline constexpr std::string_view kMetaAnalysisGlyph = "\xF0\x9F\x94\xAD ";
inline constexpr std::string_view kControlFlowGlyph = "\xF0\x9F\x94\x80 ";
inline constexpr std::string_view kCompositeGlyph = "\xF0\x9F\xA7\xA9 ";

std::string pass_text(std::string_view glyph, std::string_view name);

}  // namespace ov::pipeline
