// Configurable passes for the framework tests: each logs its calls into a
// shared list and can be told to fail.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/plan.hpp"

namespace ov::pipeline::testing {

using Log = std::shared_ptr<std::vector<std::string>>;
// Fakes that are given the same Log append to one vector in call order, so a test reads the order
// of pass calls from it.
inline Log new_log() { return std::make_shared<std::vector<std::string>>(); }

// Wraps an internal core error as an external transpiler error. The message carries the pass name,
// so a test can tell which fake failed.
inline TranspilerError test_failure(const std::string& what) {
  return TranspilerError::external(CoreError(ErrorKind::Internal, what));
}

// The key lists that each fake reports. All three default to empty, so a fake with no Keys neither
// requires, provides nor invalidates anything.
struct Keys {
  std::vector<std::string> requires_ = {};
  std::vector<std::string> provides = {};
  std::vector<std::string> invalidates = {};
};

// Its id is "test::" followed by its name. forward logs the call before it checks fail_, so a
// failing pass still appears in the log. On success it returns an artifact tagged with that id and
// the payload {1, 2}.
class FakeTransform : public TransformationPass {
 public:
  FakeTransform(std::string name, Keys keys = {}, Log log = nullptr, bool fail = false)
      : name_(std::move(name)), id_("test::" + name_), keys_(std::move(keys)),
        log_(std::move(log)), fail_(fail) {}
  std::string_view id() const override { return id_; }
  std::string_view name() const override { return name_; }
  KeyList requires_() const override { return keys_.requires_; }
  KeyList invalidates() const override { return keys_.invalidates; }
  TResult<ErasedArtifact> forward(core::Model&, const PassContext&) const override {
    if (log_) log_->push_back("forward " + name_);
    if (fail_) return test_failure(name_ + " failed");
    return ErasedArtifact{id_, {1, 2}};
  }
  std::string fmt() const override { return pass_text(kTransformationGlyph, name_); }

 private:
  std::string name_, id_;
  Keys keys_;
  Log log_;
  bool fail_;
};

// Stores the number of results visible through its context under its key
// (unless told not to store).
class FakeAnalysis : public AnalysisPass {
 public:
  FakeAnalysis(std::string name, std::string provides, Keys keys = {}, Log log = nullptr,
               bool fail = false, bool store = true)
      : name_(std::move(name)), provides_(std::move(provides)), keys_(std::move(keys)),
        log_(std::move(log)), fail_(fail), store_(store) {}
  std::string_view name() const override { return name_; }
  const std::string& provides() const override { return provides_; }
  KeyList requires_() const override { return keys_.requires_; }
  TStatus run(const core::Model&, const PassContext& ctx, AnalysisCache& cache) const override {
    // Reads ctx.cache before it writes anything and logs "own" when its own key is already there,
    // else "none". This lets a test see whether an earlier result survived or was invalidated.
    // Note that it reads through the context but stores through the cache parameter.
    if (log_) log_->push_back("run " + name_ + " sees " + (ctx.cache.contains(provides_) ? "own" : "none"));
    if (fail_) return test_failure(name_ + " failed");
    // The stored result is the pass name. With store false the run still succeeds but leaves its
    // key absent, for tests of an analysis that does not deliver what it provides.
    if (store_) cache.insert(provides_, CachedResult::of(name_));
    return Unit{};
  }
  std::string fmt() const override { return pass_text(kAnalysisGlyph, name_); }

 private:
  std::string name_, provides_;
  Keys keys_;
  Log log_;
  bool fail_, store_;
};

class FakeMeta : public MetaAnalysisPass {
 public:
  FakeMeta(std::string name, std::string provides, Log log = nullptr)
      : name_(std::move(name)), provides_(std::move(provides)), log_(std::move(log)) {}
  std::string_view name() const override { return name_; }
  const std::string& provides() const override { return provides_; }
  // Logs "meta <name> rest <N>", where N is the number of plan steps passed in as rest. It never
  // fails and stores nothing.
  TStatus run(std::span<const PlanStep> rest, AnalysisCache&) const override {
    if (log_) log_->push_back("meta " + name_ + " rest " + std::to_string(rest.size()));
    return Unit{};
  }
  std::string fmt() const override { return pass_text(kMetaAnalysisGlyph, name_); }

 private:
  std::string name_, provides_;
  Log log_;
};

// Chooses branch `choose` of `branches` (or `plan` when there are none to
// report); fails when `fail`.
class FakeControlFlow : public ControlFlowPass {
 public:
  FakeControlFlow(std::string name, Keys keys, std::vector<Steps> branches, Steps plan = {},
                  bool fail = false)
      : name_(std::move(name)), keys_(std::move(keys)), branches_(std::move(branches)),
        plan_(std::move(plan)), fail_(fail) {}
  std::string_view name() const override { return name_; }
  KeyList requires_() const override { return keys_.requires_; }
  KeyList provides() const override { return keys_.provides; }
  KeyList invalidates() const override { return keys_.invalidates; }
  std::span<const Steps> branches() const override { return branches_; }
  TResult<ControlFlowPlan> run(const core::Model&, const PassContext&) const override {
    if (fail_) return test_failure(name_ + " failed");
    // The result is always the first branch when there are any, else plan_. The chosen label is
    // the name followed by "-chosen".
    return ControlFlowPlan{name_ + "-chosen", branches_.empty() ? plan_ : branches_.front()};
  }
  std::string fmt() const override { return pass_text(kControlFlowGlyph, name_); }

 private:
  std::string name_;
  Keys keys_;
  std::vector<Steps> branches_;
  Steps plan_;
  bool fail_;
};

// Unlike FakeAnalysis, it always stores its name under provides_ and never fails. It returns an
// artifact with an empty payload, tagged "test::" plus its name.
class FakeComposite : public CompositePass {
 public:
  FakeComposite(std::string name, std::string provides, Keys keys = {}, Log log = nullptr)
      : name_(std::move(name)), id_("test::" + name_), provides_(std::move(provides)),
        keys_(std::move(keys)), log_(std::move(log)) {}
  std::string_view id() const override { return id_; }
  std::string_view name() const override { return name_; }
  KeyList requires_() const override { return keys_.requires_; }
  const std::string& provides() const override { return provides_; }
  KeyList invalidates() const override { return keys_.invalidates; }
  TResult<ErasedArtifact> forward(core::Model&, const PassContext&,
                                  AnalysisCache& cache) const override {
    if (log_) log_->push_back("composite " + name_);
    cache.insert(provides_, CachedResult::of(name_));
    return ErasedArtifact{id_, {}};
  }
  std::string fmt() const override { return pass_text(kCompositeGlyph, name_); }

 private:
  std::string name_, id_, provides_;
  Keys keys_;
  Log log_;
};

template <typename T, typename... A>
PlanStep step(A&&... a) {
  // make_shared<T> is converted to shared_ptr<const T> to give PlanStep a const pass. The
  // arguments go to T's constructor, as in step<FakeTransform>("t").
  return PlanStep(std::shared_ptr<const T>(std::make_shared<T>(std::forward<A>(a)...)));
}

inline PlanStep pipeline(std::string name, Steps steps) {
  // Wraps a named list of steps as one nested Pipeline step.
  return PlanStep(std::make_shared<const Pipeline>(Pipeline{std::move(name), std::move(steps)}));
}

}  // namespace ov::pipeline::testing
