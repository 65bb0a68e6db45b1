// The pass manager's two walks over a plan: the requirement check (which
// analysis results will be available at each step, without running
// anything) and the run loop (steps in order against one model and one
// cache, one record entry per step). Also the unions of the key lists of a
// step list, which give pipelines and the if-else pass their own lists.
//
// Promises:
//  - Both walks stop at the first failure and return it without a record;
//    the run leaves in `record` the entries of the steps that completed,
//    with the pipeline and control-flow entries around a failure holding
//    their partial nested records.
//  - Within a run step: the pass works (an analysis or a composite reading
//    the cache as it was before the step and writing into a cache of its
//    own), then its id and name are read, the entry is appended, then what
//    it wrote joins the cache and the results it invalidates leave it
//    (except a composite's own new result, which the requirement check
//    counts as provided after its invalidation).
//  - Neither walk copies the keys held or the results cached: a step costs
//    the keys it names and a control-flow step's branches those they name,
//    however many are held. A control-flow step met again with the same
//    keys held, of those its branches name, takes the outcome found before.
//  - Plans nest at most kMaxRecordDepth levels, a manager's own steps the
//    first (kMaxNestedLevels of pipelines and control-flow plans below
//    them); deeper nesting fails both walks with PlanTooDeep: the check
//    before it tests any requirement, the run when it reaches the level.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "pipeline/plan.hpp"

namespace ov::pipeline {

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;
// Ascending byte-wise.
using SortedKeys = std::set<std::string>;

struct PassManager {
  // Fails with PlanTooDeep when the steps nest too deep, else with External
  // around the core error of the first step whose required key is not
  // satisfied at that point; `satisfied` is changed in place.
  static PlanStatus check_requirements(std::span<const PlanStep> steps, KeySet& satisfied);
  static PlanStatus run_steps(std::span<const PlanStep> steps, AnalysisCache& cache,
                              core::Model& model, TransformationRecord& record);
  // PlanTooDeep, the walks' own failure, when `steps`, placed at nesting
  // `level` (1 for a manager's steps), nest deeper than kMaxRecordDepth
  // through pipelines and control-flow branches; nothing else is checked.
  // A list shared by several steps is measured once, so the time is linear
  // in the distinct lists.
  static PlanStatus check_nesting(std::span<const PlanStep> steps, std::size_t level);
};

// Add the steps' keys to `out`, descending into pipelines but not into
// control-flow branches.
void collect_requires(std::span<const PlanStep> steps, SortedKeys& out);
void collect_provides(std::span<const PlanStep> steps, SortedKeys& out);
void collect_invalidates(std::span<const PlanStep> steps, SortedKeys& out);

}  // namespace ov::pipeline
