// The Python objects that plan steps and analysis caches hold, for the
// collector's traverse and clear (see CollectedPayload).
//
// Promises:
//  - A walk descends through a shared handle (a step's pass, a nested
//    pipeline, an if-else condition, a cached result) only while that handle
//    is the only one: what several holders share may be reached from a live
//    holder, so it stays out of every walk until one holder is left.
//  - Clearing turns each reference the walk reaches into one to None; the
//    steps and caches themselves never change shape.
#pragma once

#include <memory>

#include "passes/if_else/if_else.hpp"
#include "pipeline/plan.hpp"
#include "python/bind/bind.hpp"
#include "python/pipeline/analysis_results.hpp"

namespace ov::py {

int traverse_steps(const pipeline::Steps& steps, visitproc visit, void* arg);
void clear_steps(const pipeline::Steps& steps);

int traverse_cache(const pipeline::AnalysisCache& cache, visitproc visit, void* arg);
void clear_cache(const pipeline::AnalysisCache& cache);

// An if-else condition written in Python as the framework calls it: one
// holder of the callable, shared by every copy of the pass (the last to go
// releases it). Defined with the if-else pass's Python class.
struct AskCondition {
  std::shared_ptr<const PythonObjectHolder> held;
  Result<bool> operator()(const core::Model& model, const pipeline::PassContext& context) const;
};

// Its branches and its condition.
int traverse_if_else(const passes::IfElse& pass, visitproc visit, void* arg);
void clear_if_else(const passes::IfElse& pass);

}  // namespace ov::py
