#include "pipeline/manager.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "util/stack_room.hpp"

namespace ov::pipeline {

namespace {

PlanFailure failure(TranspilerError e) { return PlanFailure{std::move(e), std::nullopt}; }

PlanFailure too_deep() { return failure(TranspilerError::plan_too_deep()); }

// The check's own failures travel as core errors boxed in External.
PlanFailure boxed(CoreError e) { return failure(TranspilerError::external(std::move(e))); }

// Keys, each with whether it is held.
using KeyChanges = std::vector<std::pair<std::string_view, bool>>;

// The keys held at a point of the check, over the caller's set. Every
// change is logged with whether the key was held before it, so that a
// branch's changes can be read off the log and undone. The keys logged are
// views of the passes' own texts, which outlive the check.
class HeldKeys {
 public:
  using Mark = std::size_t;

  explicit HeldKeys(KeySet& set) : set_(set) {}

  bool holds(std::string_view key) const { return set_.contains(key); }
  void add(std::string_view key) {
    if (set_.emplace(key).second) log_.emplace_back(key, false);
  }
  void remove(std::string_view key) {
    auto it = set_.find(key);
    if (it == set_.end()) return;
    set_.erase(it);
    log_.emplace_back(key, true);
  }
  void apply(const KeyChanges& changes) {
    for (const auto& [key, held] : changes) held ? add(key) : remove(key);
  }

  Mark mark() const { return log_.size(); }
  // The keys whose holding differs from what it was at `mark`, with whether
  // each is held now, in the order first changed.
  KeyChanges changes_since(Mark mark) const {
    KeyChanges changes;
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = mark; i < log_.size(); ++i) {
      const auto& [key, held_before] = log_[i];
      if (seen.insert(key).second && holds(key) != held_before) changes.emplace_back(key, !held_before);
    }
    return changes;
  }
  // Back to the keys held at `mark`.
  void undo(Mark mark) {
    while (log_.size() > mark) {
      const auto [key, held_before] = log_.back();
      log_.pop_back();
      if (held_before) {
        set_.emplace(key);
      } else {
        set_.erase(set_.find(key));
      }
    }
  }

 private:
  KeySet& set_;
  KeyChanges log_;  // each change: the key and whether it was held before
};

PlanStatus test_requirements(std::string_view pass_name, KeyList requires_, const HeldKeys& held) {
  for (const std::string& key : requires_) {
    if (!held.holds(key)) {
      return boxed(transpiler_error_into_core_error(
          TranspilerError::unsatisfied_requirement(std::string(pass_name), key)));
    }
  }
  return std::nullopt;
}

void remove_keys(HeldKeys& held, KeyList keys) {
  for (const std::string& k : keys) held.remove(k);
}

void add_keys(HeldKeys& held, KeyList keys) {
  for (const std::string& k : keys) held.add(k);
}

// The lists nested in `steps`: each pipeline's steps and, with
// `with_branches`, each control-flow pass's branches.
std::vector<std::span<const PlanStep>> nested_lists(std::span<const PlanStep> steps, bool with_branches = true) {
  std::vector<std::span<const PlanStep>> lists;
  for (const PlanStep& step : steps) {
    if (step.kind() == StepKind::Pipeline) lists.push_back(step.get<Pipeline>().steps);
    if (with_branches && step.kind() == StepKind::ControlFlow) {
      for (const Steps& branch : step.get<ControlFlowPass>().branches()) lists.push_back(branch);
    }
  }
  return lists;
}

// f(step) for every step of the lists in `pending` and of the lists nested in
// them (nested_lists, with or without branches). An explicit stack, so that a
// deep plan cannot exhaust the call stack; a list held in several places
// (twice in the one around it, level after level) is walked once.
template <class F>
void for_each_step(std::vector<std::span<const PlanStep>> pending, bool with_branches, F&& f) {
  std::unordered_set<const PlanStep*> walked;
  while (!pending.empty()) {
    const std::span<const PlanStep> steps = pending.back();
    pending.pop_back();
    for (const PlanStep& step : steps) f(step);
    for (const std::span<const PlanStep> inner : nested_lists(steps, with_branches)) {
      if (!inner.empty() && walked.insert(inner.data()).second) pending.push_back(inner);
    }
  }
}

// Every key the steps below a control-flow step with branches may test, add
// or remove: its outcome depends on whether these are held and on nothing
// else. Sorted, each once.
std::vector<std::string_view> keys_named_below(const ControlFlowPass& c) {
  std::vector<std::string_view> keys;
  auto add = [&](KeyList list) { keys.insert(keys.end(), list.begin(), list.end()); };
  const std::span<const Steps> branches = c.branches();
  std::vector<std::span<const PlanStep>> roots(branches.begin(), branches.end());
  for_each_step(std::move(roots), true, [&](const PlanStep& step) {
    switch (step.kind()) {
      case StepKind::Transformation:
        add(step.get<TransformationPass>().requires_());
        add(step.get<TransformationPass>().invalidates());
        break;
      case StepKind::Analysis:
        add(step.get<AnalysisPass>().requires_());
        keys.push_back(step.get<AnalysisPass>().provides());
        break;
      case StepKind::MetaAnalysis:
        keys.push_back(step.get<MetaAnalysisPass>().provides());
        break;
      case StepKind::ControlFlow: {  // one with branches: its steps are walked
        const auto& inner = step.get<ControlFlowPass>();
        if (inner.branches().empty()) {
          add(inner.requires_());
          add(inner.invalidates());
          add(inner.provides());
        }
        break;
      }
      case StepKind::Composite:
        add(step.get<CompositePass>().requires_());
        add(step.get<CompositePass>().invalidates());
        keys.push_back(step.get<CompositePass>().provides());
        break;
      case StepKind::Pipeline:  // its steps are walked
        break;
    }
  });
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// What the check learnt of the control-flow steps with branches. One plan
// may hold a step in several places (the same pass in both branches of the
// step around it, level after level): a place met with the same keys held,
// of those the steps below it name, as one already checked takes that
// outcome, so that the check grows with the plan's distinct steps, not with
// its paths. A step met once keeps nothing: only from its second meeting on
// are its named keys listed and its outcomes kept.
struct BranchOutcomes {
  struct Outcome {
    std::vector<bool> held_before;  // of the named keys, in their order
    KeyChanges changes;
  };
  struct Seen {
    bool again = false;  // met before
    std::optional<std::vector<std::string_view>> named;  // listed at the second meeting
    std::vector<Outcome> outcomes;
  };
  std::unordered_map<const ControlFlowPass*, Seen> steps;
};

PlanStatus check(std::span<const PlanStep> steps, HeldKeys& held, std::size_t level, BranchOutcomes& known);

// The keys held after the branches: a key held before stays unless a branch
// ends without it, a key not held before comes only when every branch ends
// with it. Each branch is checked against the one set and its changes are
// then undone, so a branch costs the keys it names, not the keys held.
PlanStatus check_branches(std::span<const Steps> branches, HeldKeys& held, std::size_t level,
                          BranchOutcomes& known, KeyChanges& changes) {
  // Per key a branch changed: how many branches changed it, in first-changed order.
  std::unordered_map<std::string_view, std::size_t> changed_by;
  std::vector<std::string_view> order;
  for (const Steps& branch : branches) {
    const HeldKeys::Mark mark = held.mark();
    if (auto f = check(branch, held, level + 1, known)) {
      return boxed(transpiler_error_into_core_error_with_record(std::move(*f)));
    }
    for (const auto& change : held.changes_since(mark)) {
      if (changed_by[change.first]++ == 0) order.push_back(change.first);
    }
    held.undo(mark);
  }
  for (std::string_view key : order) {
    const bool before = held.holds(key);
    const bool after = before ? false : changed_by[key] == branches.size();
    if (after != before) changes.emplace_back(key, after);
  }
  return std::nullopt;
}

[[gnu::noinline]] PlanStatus check_control_flow(const ControlFlowPass& c, HeldKeys& held, std::size_t level,
                                                BranchOutcomes& known) {
  const std::span<const Steps> branches = c.branches();
  if (branches.empty()) {
    if (auto f = test_requirements(c.name(), c.requires_(), held)) return f;
    remove_keys(held, c.invalidates());
    add_keys(held, c.provides());
    return std::nullopt;
  }
  BranchOutcomes::Seen& seen = known.steps[&c];
  const bool keep = std::exchange(seen.again, true);
  std::vector<bool> held_before;
  if (keep) {
    if (!seen.named) seen.named = keys_named_below(c);
    held_before.reserve(seen.named->size());
    for (std::string_view key : *seen.named) held_before.push_back(held.holds(key));
    for (const BranchOutcomes::Outcome& o : seen.outcomes) {
      if (o.held_before == held_before) {
        held.apply(o.changes);
        return std::nullopt;
      }
    }
  }
  KeyChanges changes;
  if (auto f = check_branches(branches, held, level, known, changes)) return f;
  held.apply(changes);
  if (keep) seen.outcomes.push_back({std::move(held_before), std::move(changes)});
  return std::nullopt;
}

// The plan's nesting was measured before: `level` stays within the bound.
PlanStatus check(std::span<const PlanStep> steps, HeldKeys& held, std::size_t level, BranchOutcomes& known) {
  if (!util::stack_has_room_to_nest()) return failure(TranspilerError::stack_exhausted(TranspilerError::kCheckDeeper));
  for (const PlanStep& step : steps) {
    switch (step.kind()) {
      case StepKind::Transformation: {
        const auto& p = step.get<TransformationPass>();
        if (auto f = test_requirements(p.name(), p.requires_(), held)) return f;
        remove_keys(held, p.invalidates());
        break;
      }
      case StepKind::Analysis: {
        const auto& a = step.get<AnalysisPass>();
        if (auto f = test_requirements(a.name(), a.requires_(), held)) return f;
        held.add(a.provides());
        break;
      }
      case StepKind::MetaAnalysis:
        held.add(step.get<MetaAnalysisPass>().provides());
        break;
      case StepKind::ControlFlow:
        if (auto f = check_control_flow(step.get<ControlFlowPass>(), held, level, known)) return f;
        break;
      case StepKind::Composite: {
        const auto& k = step.get<CompositePass>();
        if (auto f = test_requirements(k.name(), k.requires_(), held)) return f;
        remove_keys(held, k.invalidates());
        held.add(k.provides());
        break;
      }
      case StepKind::Pipeline:
        if (auto f = check(step.get<Pipeline>().steps, held, level + 1, known)) return f;
        break;
    }
  }
  return std::nullopt;
}

// The run's cache. Contexts handed to passes share it by handle; a handle
// kept past its step (a pass written in Python may keep its context) makes
// the run copy the cache before it next writes, so that what the handle
// shows never changes. A step that keeps nothing costs no copy.
class LiveCache {
 public:
  explicit LiveCache(AnalysisCache&& cache) : cache_(std::make_shared<AnalysisCache>(std::move(cache))) {}

  // A view of the cache as it is now; the run writes nothing while it lives.
  PassContext context() const { return PassContext{*cache_, cache_}; }
  AnalysisCache& for_writing() {
    if (!alone()) cache_ = std::make_shared<AnalysisCache>(*cache_);
    return *cache_;
  }
  void add(const AnalysisCache& produced) {
    if (produced.size() != 0) for_writing().insert_all(produced);
  }
  void remove(KeyList keys) {
    if (std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return cache_->contains(k); })) {
      for_writing().remove_all(keys);
    }
  }
  AnalysisCache release() { return alone() ? std::move(*cache_) : AnalysisCache(*cache_); }

 private:
  bool alone() const {
    if (cache_.use_count() > 1) return false;
    // A handle dropped on another thread is done reading.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
  }
  std::shared_ptr<AnalysisCache> cache_;
};

// The steps that call a pass each have a function of their own, so that the
// recursion through nested plans keeps only small frames on the stack.

[[gnu::noinline]] PlanStatus run_transformation(const TransformationPass& p, LiveCache& cache, core::Model& model,
                                                TransformationRecord& record) {
  auto artifact = p.forward(model, cache.context());
  if (!artifact.ok()) return failure(std::move(artifact).error());
  std::string id(p.id());
  record.entries.push_back(PassEntry::transform(std::move(id), std::string(p.name()), std::move(artifact).value()));
  cache.remove(p.invalidates());
  return std::nullopt;
}

[[gnu::noinline]] PlanStatus run_analysis(const AnalysisPass& a, LiveCache& cache, const core::Model& model,
                                          TransformationRecord& record) {
  AnalysisCache produced;
  auto done = a.run(model, cache.context(), produced);
  if (!done.ok()) return failure(std::move(done).error());
  record.entries.push_back(PassEntry::analysis(std::string(a.name())));
  cache.add(produced);
  return std::nullopt;
}

[[gnu::noinline]] PlanStatus run_meta_analysis(const MetaAnalysisPass& m, std::span<const PlanStep> rest,
                                               LiveCache& cache, TransformationRecord& record) {
  auto done = m.run(rest, cache.for_writing());
  if (!done.ok()) return failure(std::move(done).error());
  record.entries.push_back(PassEntry::meta_analysis(std::string(m.name())));
  return std::nullopt;
}

[[gnu::noinline]] PlanStatus run_composite(const CompositePass& k, LiveCache& cache, core::Model& model,
                                           TransformationRecord& record) {
  AnalysisCache produced;
  auto artifact = k.forward(model, cache.context(), produced);
  if (!artifact.ok()) return failure(std::move(artifact).error());
  std::string id(k.id());
  record.entries.push_back(
      PassEntry::composite(std::move(id), std::string(k.name()), std::move(artifact).value()));
  cache.add(produced);
  // Its own new result stays: the requirement check takes the invalidated
  // keys out before it adds the provided one.
  std::vector<std::string> dropped;
  for (const std::string& key : k.invalidates())
    if (key != k.provides()) dropped.push_back(key);
  cache.remove(dropped);
  return std::nullopt;
}

[[gnu::noinline]] TResult<ControlFlowPlan> choose_plan(const ControlFlowPass& c, const LiveCache& cache,
                                                       const core::Model& model) {
  return c.run(model, cache.context());
}

PlanStatus run(std::span<const PlanStep> steps, LiveCache& cache, core::Model& model, TransformationRecord& record,
               std::size_t level);

// Runs `steps` one level below `level` into a record of their own, which
// `entry` makes the entry of the step that holds them.
template <typename Entry>
[[gnu::noinline]] PlanStatus run_nested(std::span<const PlanStep> steps, LiveCache& cache, core::Model& model,
                                        TransformationRecord& record, std::size_t level, Entry&& entry) {
  if (level >= kMaxRecordDepth) return too_deep();
  TransformationRecord nested;
  PlanStatus inner = run(steps, cache, model, nested, level + 1);
  record.entries.push_back(entry(std::move(nested)));
  if (inner) return failure(std::move(inner->error));
  return std::nullopt;
}

[[gnu::noinline]] PlanStatus run_control_flow(const ControlFlowPass& c, LiveCache& cache, core::Model& model,
                                              TransformationRecord& record, std::size_t level) {
  ControlFlowPlan chosen;
  if (auto plan = choose_plan(c, cache, model); plan.ok()) {
    chosen = std::move(plan).value();
  } else {
    return failure(std::move(plan).error());
  }
  return run_nested(chosen.steps, cache, model, record, level, [&](TransformationRecord nested) {
    return PassEntry::control_flow(std::string(c.name()), std::move(chosen.name), std::move(nested));
  });
}

// `record` sits at nesting `level`; a nested record would sit one deeper.
PlanStatus run(std::span<const PlanStep> steps, LiveCache& cache, core::Model& model, TransformationRecord& record,
               std::size_t level) {
  if (!util::stack_has_room_to_nest()) return failure(TranspilerError::stack_exhausted(TranspilerError::kRunDeeper));
  record.entries.reserve(record.entries.size() + steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const PlanStep& step = steps[i];
    PlanStatus failed;
    switch (step.kind()) {
      case StepKind::Transformation:
        failed = run_transformation(step.get<TransformationPass>(), cache, model, record);
        break;
      case StepKind::Analysis:
        failed = run_analysis(step.get<AnalysisPass>(), cache, model, record);
        break;
      case StepKind::MetaAnalysis:
        failed = run_meta_analysis(step.get<MetaAnalysisPass>(), steps.subspan(i), cache, record);
        break;
      case StepKind::ControlFlow:
        failed = run_control_flow(step.get<ControlFlowPass>(), cache, model, record, level);
        break;
      case StepKind::Composite:
        failed = run_composite(step.get<CompositePass>(), cache, model, record);
        break;
      case StepKind::Pipeline: {
        const Pipeline& l = step.get<Pipeline>();
        failed = run_nested(l.steps, cache, model, record, level,
                            [&](TransformationRecord nested) { return PassEntry::pipeline(l.name, std::move(nested)); });
        break;
      }
    }
    if (failed) return failed;
  }
  return std::nullopt;
}

// The height of `top` (a list without nested lists is 1 high), none once it
// exceeds `budget`. A stack of our own, never deeper than the budget; a list
// met again (one list shared by several steps) takes the height found
// before, so the time is linear in the distinct lists.
std::optional<std::size_t> height(std::span<const PlanStep> top, std::size_t budget) {
  if (budget == 0) return std::nullopt;
  if (top.empty()) return 1;
  struct Level {
    std::span<const PlanStep> steps;
    std::vector<std::span<const PlanStep>> nested;
    std::size_t next = 0;
    std::size_t height = 1;
  };
  std::unordered_map<const PlanStep*, std::size_t> known;  // by a list's first step
  std::vector<Level> path;
  path.push_back({top, nested_lists(top)});
  for (;;) {
    Level& level = path.back();
    if (level.next == level.nested.size()) {
      const std::size_t h = level.height;
      known.emplace(level.steps.data(), h);
      path.pop_back();
      if (path.empty()) return h;
      path.back().height = std::max(path.back().height, h + 1);
      continue;
    }
    const std::span<const PlanStep> inner = level.nested[level.next++];
    const std::size_t inner_budget = budget - path.size();
    if (inner_budget == 0) return std::nullopt;
    std::size_t inner_height = 1;
    if (!inner.empty()) {
      if (auto it = known.find(inner.data()); it == known.end()) {
        path.push_back({inner, nested_lists(inner)});  // invalidates `level`
        continue;
      } else {
        inner_height = it->second;
      }
    }
    if (inner_height > inner_budget) return std::nullopt;
    level.height = std::max(level.height, inner_height + 1);
  }
}

enum class Which { Requires, Provides, Invalidates };

void add_all(SortedKeys& out, KeyList keys) { out.insert(keys.begin(), keys.end()); }

// A control-flow step's keys are its own unions of its branches' keys, so
// only pipelines are walked into.
void collect(std::span<const PlanStep> top, SortedKeys& out, Which which) {
  for_each_step({top}, false, [&](const PlanStep& step) {
    switch (step.kind()) {
      case StepKind::Transformation: {
        const auto& p = step.get<TransformationPass>();
        if (which == Which::Requires) add_all(out, p.requires_());
        if (which == Which::Invalidates) add_all(out, p.invalidates());
        break;
      }
      case StepKind::Analysis: {
        const auto& a = step.get<AnalysisPass>();
        if (which == Which::Requires) add_all(out, a.requires_());
        if (which == Which::Provides) out.insert(a.provides());
        break;
      }
      case StepKind::MetaAnalysis:
        if (which == Which::Provides) out.insert(step.get<MetaAnalysisPass>().provides());
        break;
      case StepKind::ControlFlow: {
        const auto& c = step.get<ControlFlowPass>();
        add_all(out, which == Which::Requires   ? c.requires_()
                     : which == Which::Provides ? c.provides()
                                                : c.invalidates());
        break;
      }
      case StepKind::Composite: {
        const auto& k = step.get<CompositePass>();
        if (which == Which::Requires) add_all(out, k.requires_());
        if (which == Which::Provides) out.insert(k.provides());
        if (which == Which::Invalidates) add_all(out, k.invalidates());
        break;
      }
      case StepKind::Pipeline:  // its steps are walked
        break;
    }
  });
}

}  // namespace

PlanStatus PassManager::check_requirements(std::span<const PlanStep> steps, KeySet& satisfied) {
  // Measured first: met inside a branch, the refusal would come boxed in the
  // branch's failure, once more for every branch around it.
  if (auto f = check_nesting(steps, 1)) return f;
  BranchOutcomes known;
  HeldKeys held(satisfied);
  return check(steps, held, 1, known);
}

PlanStatus PassManager::run_steps(std::span<const PlanStep> steps, AnalysisCache& cache,
                                  core::Model& model, TransformationRecord& record) {
  LiveCache live(std::move(cache));
  PlanStatus status = run(steps, live, model, record, 1);
  cache = live.release();
  return status;
}

PlanStatus PassManager::check_nesting(std::span<const PlanStep> steps, std::size_t level) {
  if (level > kMaxRecordDepth || !height(steps, kMaxRecordDepth - level + 1)) {
    return too_deep();
  }
  return std::nullopt;
}

void collect_requires(std::span<const PlanStep> steps, SortedKeys& out) {
  collect(steps, out, Which::Requires);
}
void collect_provides(std::span<const PlanStep> steps, SortedKeys& out) {
  collect(steps, out, Which::Provides);
}
void collect_invalidates(std::span<const PlanStep> steps, SortedKeys& out) {
  collect(steps, out, Which::Invalidates);
}

}  // namespace ov::pipeline
