#include "python/pipeline/held_objects.hpp"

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

// f(holder) for each holder reached through handles held alone; stops at the
// first non-zero answer and returns it.
template <class F>
int walk_steps(const pipeline::Steps& steps, F& f);
template <class F>
int walk_if_else(const passes::IfElse& pass, F& f);

template <class Adapter, class Interface, class F>
int walk_adapter(const PlanStep& step, F& f) {
  const auto& handle = std::get<std::shared_ptr<const Interface>>(step.handle);
  if (!alone(handle)) return 0;
  const auto* adapter = dynamic_cast<const Adapter*>(handle.get());
  return adapter != nullptr ? f(adapter->holder()) : 0;
}

template <class F>
int walk_control_flow(const PlanStep& step, F& f) {
  if (int rc = walk_adapter<PyControlFlowPassAdapter, pipeline::ControlFlowPass>(step, f)) return rc;
  const auto& handle = std::get<std::shared_ptr<const pipeline::ControlFlowPass>>(step.handle);
  if (!alone(handle)) return 0;
  const auto* if_else = dynamic_cast<const passes::IfElse*>(handle.get());
  if (if_else == nullptr) return 0;
  return walk_if_else(*if_else, f);
}

template <class F>
int walk_step(const PlanStep& step, F& f) {
  switch (step.kind()) {
    case StepKind::Transformation:
      return walk_adapter<PyTransformationPassAdapter, pipeline::TransformationPass>(step, f);
    case StepKind::Analysis:
      return walk_adapter<PyAnalysisPassAdapter, pipeline::AnalysisPass>(step, f);
    case StepKind::MetaAnalysis:
      return walk_adapter<PyMetaAnalysisPassAdapter, pipeline::MetaAnalysisPass>(step, f);
    case StepKind::ControlFlow:
      return walk_control_flow(step, f);
    case StepKind::Composite:
      return walk_adapter<PyCompositePassAdapter, pipeline::CompositePass>(step, f);
    case StepKind::Pipeline: {
      const auto& handle = std::get<std::shared_ptr<const pipeline::Pipeline>>(step.handle);
      return alone(handle) ? walk_steps(handle->steps, f) : 0;
    }
  }
  return 0;
}

template <class F>
int walk_steps(const pipeline::Steps& steps, F& f) {
  for (const PlanStep& step : steps) {
    if (int rc = walk_step(step, f)) return rc;
  }
  return 0;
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

template <class F>
int walk_if_else(const passes::IfElse& pass, F& f) {
  if (int rc = walk_steps(pass.then_steps(), f)) return rc;
  if (int rc = walk_steps(pass.otherwise_steps(), f)) return rc;
  if (!alone(pass.condition())) return 0;
  const auto* ask = pass.condition()->target<AskCondition>();
  return ask != nullptr && alone(ask->held) ? f(*ask->held) : 0;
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
