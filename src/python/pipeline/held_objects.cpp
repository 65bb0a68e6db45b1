#include "python/pipeline/held_objects.hpp"

#include <cstddef>
#include <vector>

#include "core/model.hpp"
#include "python/pipeline/adapters.hpp"
#include "python/pipeline/analysis_results.hpp"

namespace ov::py {
namespace {

using pipeline::PlanStep;
using pipeline::StepKind;

template <class T>
bool alone(const std::shared_ptr<T>& handle) {
  return handle && handle.use_count() == 1;
}

template <class Adapter, class Interface, class F>
int visit_adapter(const PlanStep& step, F& f) {
  const auto& handle = std::get<std::shared_ptr<const Interface>>(step.handle);
  if (!alone(handle)) return 0;
  const auto* adapter = dynamic_cast<const Adapter*>(handle.get());
  return adapter != nullptr ? f(adapter->holder()) : 0;
}

// The step lists still to walk, each with the position of its next step. The
// walk keeps them on a stack of its own rather than recursing as plans nest:
// the collector may run on any thread, however little of its stack is left.
struct Pending {
  const pipeline::Steps* steps;
  std::size_t next;
};

// An if-else pass's condition, where it is a holder held alone; its branches
// go on the stack.
template <class F>
int visit_if_else(const passes::IfElse& pass, F& f, std::vector<Pending>& pending) {
  pending.push_back({&pass.otherwise_steps(), 0});
  pending.push_back({&pass.then_steps(), 0});
  if (!alone(pass.condition())) return 0;
  const auto* ask = pass.condition()->target<AskCondition>();
  return ask != nullptr && alone(ask->held) ? f(*ask->held) : 0;
}

// The step's own holder, where it has one; the lists nested in it (a pipeline
// held alone, the branches of an if-else pass held alone) go on the stack.
template <class F>
int visit_step(const PlanStep& step, F& f, std::vector<Pending>& pending) {
  switch (step.kind()) {
    case StepKind::Transformation:
      return visit_adapter<PyTransformationPassAdapter, pipeline::TransformationPass>(step, f);
    case StepKind::Analysis:
      return visit_adapter<PyAnalysisPassAdapter, pipeline::AnalysisPass>(step, f);
    case StepKind::MetaAnalysis:
      return visit_adapter<PyMetaAnalysisPassAdapter, pipeline::MetaAnalysisPass>(step, f);
    case StepKind::ControlFlow: {
      if (int rc = visit_adapter<PyControlFlowPassAdapter, pipeline::ControlFlowPass>(step, f)) return rc;
      const auto& handle = std::get<std::shared_ptr<const pipeline::ControlFlowPass>>(step.handle);
      if (!alone(handle)) return 0;
      const auto* if_else = dynamic_cast<const passes::IfElse*>(handle.get());
      return if_else != nullptr ? visit_if_else(*if_else, f, pending) : 0;
    }
    case StepKind::Composite:
      return visit_adapter<PyCompositePassAdapter, pipeline::CompositePass>(step, f);
    case StepKind::Pipeline: {
      const auto& handle = std::get<std::shared_ptr<const pipeline::Pipeline>>(step.handle);
      if (alone(handle)) pending.push_back({&handle->steps, 0});
      return 0;
    }
  }
  return 0;
}

// f(holder) for each holder reached through handles held alone, depth first;
// stops at the first non-zero answer and returns it.
template <class F>
int walk(std::vector<Pending> pending, F& f) {
  while (!pending.empty()) {
    Pending& top = pending.back();
    if (top.next == top.steps->size()) {
      pending.pop_back();
      continue;
    }
    // `top` is not used again: visit_step may grow the stack under it.
    const PlanStep& step = (*top.steps)[top.next++];
    if (int rc = visit_step(step, f, pending)) return rc;
  }
  return 0;
}

template <class F>
int walk_steps(const pipeline::Steps& steps, F& f) {
  return walk({{&steps, 0}}, f);
}

template <class F>
int walk_if_else(const passes::IfElse& pass, F& f) {
  std::vector<Pending> pending;
  if (int rc = visit_if_else(pass, f, pending)) return rc;
  return walk(std::move(pending), f);
}

template <class F>
int walk_cache(const pipeline::AnalysisCache& cache, F& f) {
  int rc = 0;
  cache.for_each_result([&](const pipeline::CachedResult& result) {
    if (rc != 0 || !alone(result.value)) return;
    if (const auto* held = result.get_if<PythonAnalysisResult>()) rc = f(*held);
    if (const auto* held = result.get_if<PythonMetaAnalysisResult>()) rc = f(*held);
  });
  return rc;
}

struct Visit {
  visitproc visit;
  void* arg;
  int operator()(const PythonObjectHolder& held) const { return visit(held.get(), arg); }
};

struct Clear {
  int operator()(const PythonObjectHolder& held) const {
    held.clear();
    return 0;
  }
};

}  // namespace

int traverse_steps(const pipeline::Steps& steps, visitproc visit, void* arg) {
  Visit f{visit, arg};
  return walk_steps(steps, f);
}

void clear_steps(const pipeline::Steps& steps) {
  Clear f;
  walk_steps(steps, f);
}

int traverse_cache(const pipeline::AnalysisCache& cache, visitproc visit, void* arg) {
  Visit f{visit, arg};
  return walk_cache(cache, f);
}

void clear_cache(const pipeline::AnalysisCache& cache) {
  Clear f;
  walk_cache(cache, f);
}

int traverse_if_else(const passes::IfElse& pass, visitproc visit, void* arg) {
  Visit f{visit, arg};
  return walk_if_else(pass, f);
}

void clear_if_else(const passes::IfElse& pass) {
  Clear f;
  walk_if_else(pass, f);
}

}  // namespace ov::py
