#include "pipeline/manager.hpp"

#include <algorithm>
#include <map>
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

PlanStatus test_requirements(std::string_view pass_name, KeyList requires_, const KeySet& set) {
  for (const std::string& key : requires_) {
    if (!set.contains(key)) {
      return boxed(transpiler_error_into_core_error(
          TranspilerError::unsatisfied_requirement(std::string(pass_name), key)));
    }
  }
  return std::nullopt;
}

void remove_keys(KeySet& set, KeyList keys) {
  for (const std::string& k : keys) set.erase(k);
}

void add_keys(KeySet& set, KeyList keys) { set.insert(keys.begin(), keys.end()); }

// What the check learnt of the control-flow steps with branches, by the step
// and its level. One plan may hold a step in several places (the same pass in
// both branches of the step around it, level after level): a place met with
// the same keys before it as one already checked takes that outcome, so that
// the check grows with the plan's distinct steps, not with its paths. A step
// met once keeps nothing: only from its second meeting on are the keys before
// it and after it kept.
struct BranchOutcomes {
  struct Seen {
    bool again = false;  // met before
    std::vector<std::pair<KeySet, KeySet>> outcomes;  // keys before, keys after
  };
  std::map<std::pair<const ControlFlowPass*, std::size_t>, Seen> steps;
};

PlanStatus check(std::span<const PlanStep> steps, KeySet& set, std::size_t level, BranchOutcomes& known);

PlanStatus check_control_flow(const ControlFlowPass& c, KeySet& set, std::size_t level, BranchOutcomes& known) {
  const std::span<const Steps> branches = c.branches();
  if (branches.empty()) {
    if (auto f = test_requirements(c.name(), c.requires_(), set)) return f;
    remove_keys(set, c.invalidates());
    add_keys(set, c.provides());
    return std::nullopt;
  }
  BranchOutcomes::Seen& seen = known.steps[{&c, level}];
  const bool keep = std::exchange(seen.again, true);
  if (keep) {
    for (const auto& [before, after] : seen.outcomes) {
      if (before == set) {
        set = after;
        return std::nullopt;
      }
    }
  }
  std::optional<KeySet> before;
  if (keep) before = set;
  std::vector<KeySet> outcomes;
  outcomes.reserve(branches.size());
  for (const Steps& branch : branches) {
    KeySet copy = set;
    if (auto f = check(branch, copy, level + 1, known)) {
      return boxed(transpiler_error_into_core_error_with_record(std::move(*f)));
    }
    outcomes.push_back(std::move(copy));
  }
  KeySet common = std::move(outcomes.front());
  for (std::size_t i = 1; i < outcomes.size(); ++i) {
    std::erase_if(common, [&](const std::string& k) { return !outcomes[i].contains(k); });
  }
  if (before) seen.outcomes.emplace_back(std::move(*before), common);
  set = std::move(common);
  return std::nullopt;
}

// The plan's nesting was measured before: `level` stays within the bound.
PlanStatus check(std::span<const PlanStep> steps, KeySet& set, std::size_t level, BranchOutcomes& known) {
  if (!util::stack_has_room_to_nest()) {
    return boxed(CoreError(ErrorKind::Internal, "too little stack left to check the plan deeper"));
  }
  for (const PlanStep& step : steps) {
    switch (step.kind()) {
      case StepKind::Transformation: {
        const auto& p = step.get<TransformationPass>();
        if (auto f = test_requirements(p.name(), p.requires_(), set)) return f;
        remove_keys(set, p.invalidates());
        break;
      }
      case StepKind::Analysis: {
        const auto& a = step.get<AnalysisPass>();
        if (auto f = test_requirements(a.name(), a.requires_(), set)) return f;
        set.insert(a.provides());
        break;
      }
      case StepKind::MetaAnalysis:
        set.insert(step.get<MetaAnalysisPass>().provides());
        break;
      case StepKind::ControlFlow:
        if (auto f = check_control_flow(step.get<ControlFlowPass>(), set, level, known)) return f;
        break;
      case StepKind::Composite: {
        const auto& k = step.get<CompositePass>();
        if (auto f = test_requirements(k.name(), k.requires_(), set)) return f;
        remove_keys(set, k.invalidates());
        set.insert(k.provides());
        break;
      }
      case StepKind::Pipeline:
        if (auto f = check(step.get<Pipeline>().steps, set, level + 1, known)) return f;
        break;
    }
  }
  return std::nullopt;
}

// `record` sits at nesting `level`; a nested record would sit one deeper.
PlanStatus run(std::span<const PlanStep> steps, AnalysisCache& cache, core::Model& model,
               TransformationRecord& record, std::size_t level) {
  if (!util::stack_has_room_to_nest()) {
    return boxed(CoreError(ErrorKind::Internal, "too little stack left to run the plan deeper"));
  }
  record.entries.reserve(record.entries.size() + steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const PlanStep& step = steps[i];
    switch (step.kind()) {
      case StepKind::Transformation: {
        const auto& p = step.get<TransformationPass>();
        auto artifact = p.forward(model, PassContext{cache});
        if (!artifact.ok()) return failure(std::move(artifact).error());
        std::string id(p.id());
        record.entries.push_back(
            PassEntry::transform(std::move(id), std::string(p.name()), std::move(artifact).value()));
        cache.remove_all(p.invalidates());
        break;
      }
      case StepKind::Analysis: {
        const auto& a = step.get<AnalysisPass>();
        const AnalysisCache snapshot = cache;
        auto done = a.run(model, PassContext{snapshot}, cache);
        if (!done.ok()) return failure(std::move(done).error());
        record.entries.push_back(PassEntry::analysis(std::string(a.name())));
        break;
      }
      case StepKind::MetaAnalysis: {
        const auto& m = step.get<MetaAnalysisPass>();
        auto done = m.run(steps.subspan(i), cache);
        if (!done.ok()) return failure(std::move(done).error());
        record.entries.push_back(PassEntry::meta_analysis(std::string(m.name())));
        break;
      }
      case StepKind::ControlFlow: {
        const auto& c = step.get<ControlFlowPass>();
        auto plan = c.run(model, PassContext{cache});
        if (!plan.ok()) return failure(std::move(plan).error());
        if (level >= kMaxRecordDepth) return too_deep();
        ControlFlowPlan chosen = std::move(plan).value();
        TransformationRecord nested;
        PlanStatus inner = run(chosen.steps, cache, model, nested, level + 1);
        record.entries.push_back(
            PassEntry::control_flow(std::string(c.name()), std::move(chosen.name), std::move(nested)));
        if (inner) return failure(std::move(inner->error));
        break;
      }
      case StepKind::Composite: {
        const auto& k = step.get<CompositePass>();
        const AnalysisCache snapshot = cache;
        auto artifact = k.forward(model, PassContext{snapshot}, cache);
        if (!artifact.ok()) return failure(std::move(artifact).error());
        std::string id(k.id());
        record.entries.push_back(
            PassEntry::composite(std::move(id), std::string(k.name()), std::move(artifact).value()));
        // Its own new result stays: the requirement check takes the
        // invalidated keys out before it adds the provided one.
        std::vector<std::string> dropped;
        for (const std::string& key : k.invalidates())
          if (key != k.provides()) dropped.push_back(key);
        cache.remove_all(dropped);
        break;
      }
      case StepKind::Pipeline: {
        const Pipeline& l = step.get<Pipeline>();
        if (level >= kMaxRecordDepth) return too_deep();
        TransformationRecord nested;
        PlanStatus inner = run(l.steps, cache, model, nested, level + 1);
        record.entries.push_back(PassEntry::pipeline(l.name, std::move(nested)));
        if (inner) return failure(std::move(inner->error));
        break;
      }
    }
  }
  return std::nullopt;
}

// Heights of step lists by their first element: a list without nested lists
// is 1 high.
using Heights = std::unordered_map<const PlanStep*, std::size_t>;

// The height of `steps`, none once it exceeds `budget`. The recursion ends
// when the budget runs out, so it stays shallow whatever the plan.
std::optional<std::size_t> height(std::span<const PlanStep> steps, std::size_t budget, Heights& known) {
  if (budget == 0) return std::nullopt;
  if (steps.empty()) return 1;
  if (auto it = known.find(steps.data()); it != known.end()) {
    if (it->second > budget) return std::nullopt;
    return it->second;
  }
  std::size_t h = 1;
  auto nested = [&](std::span<const PlanStep> inner) {
    auto below = height(inner, budget - 1, known);
    if (below) h = std::max(h, *below + 1);
    return below.has_value();
  };
  for (const PlanStep& step : steps) {
    if (step.kind() == StepKind::Pipeline && !nested(step.get<Pipeline>().steps)) return std::nullopt;
    if (step.kind() == StepKind::ControlFlow) {
      for (const Steps& branch : step.get<ControlFlowPass>().branches()) {
        if (!nested(branch)) return std::nullopt;
      }
    }
  }
  known.emplace(steps.data(), h);
  return h;
}

enum class Which { Requires, Provides, Invalidates };

void add_all(SortedKeys& out, KeyList keys) { out.insert(keys.begin(), keys.end()); }

// An explicit stack, so a deep pipeline cannot exhaust the call stack. A
// pipeline held in several places (twice in the one around it, level after
// level) is walked once: its keys are the same wherever it stands.
void collect(std::span<const PlanStep> top, SortedKeys& out, Which which) {
  std::vector<std::span<const PlanStep>> pending{top};
  std::unordered_set<const PlanStep*> walked;
  while (!pending.empty()) {
    const std::span<const PlanStep> steps = pending.back();
    pending.pop_back();
    for (const PlanStep& step : steps) {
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
        case StepKind::Pipeline: {
          const std::span<const PlanStep> inner = step.get<Pipeline>().steps;
          if (!inner.empty() && walked.insert(inner.data()).second) pending.push_back(inner);
          break;
        }
      }
    }
  }
}

}  // namespace

PlanStatus PassManager::check_requirements(std::span<const PlanStep> steps, KeySet& satisfied) {
  // Measured first: met inside a branch, the refusal would come boxed in the
  // branch's failure, once more for every branch around it.
  if (auto f = check_nesting(steps, 1)) return f;
  BranchOutcomes known;
  return check(steps, satisfied, 1, known);
}

PlanStatus PassManager::run_steps(std::span<const PlanStep> steps, AnalysisCache& cache,
                                  core::Model& model, TransformationRecord& record) {
  return run(steps, cache, model, record, 1);
}

PlanStatus PassManager::check_nesting(std::span<const PlanStep> steps, std::size_t level) {
  Heights known;
  if (level > kMaxRecordDepth || !height(steps, kMaxRecordDepth - level + 1, known)) {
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
