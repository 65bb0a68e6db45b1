// The built-in analyses as Python classes. An object holds one immutable
// framework analysis, so a plan step shares it; `run(model, ctx)` computes the
// analysis on a copy of a model and returns its result as a Python object.
//
// Promises:
//  - `run` checks `model` (a PyModel, no `_m`), copies it, then checks `ctx`
//    (a PyPassContext); the context is not read and the caller's model is
//    never changed, whether the analysis succeeds or fails.
//  - Results: PyMaxBias, PyMinConstraintValues, PyModelSpecs, or None for the
//    two checks; a failure raises the framework error's exception without a
//    record.
//  - `provides()` is a class method: the key is the class's, not an
//    instance's. "infeasibile" is the stored spelling of that check's name.
#pragma once

#include <memory>

#include "passes/check_infeasible_constraints/check_infeasible_constraints.hpp"
#include "passes/check_specs/check_specs.hpp"
#include "passes/max_bias/max_bias.hpp"
#include "passes/min_value_for_constraint/min_value_for_constraint.hpp"
#include "passes/specs/specs.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

template <class A>
using SharedAnalysis = std::shared_ptr<const A>;

struct PyCheckModelSpecsAnalysis
    : Class<PyCheckModelSpecsAnalysis, SharedAnalysis<passes::CheckModelSpecsAnalysis>> {
  static constexpr ClassInfo info{.name = "PyCheckModelSpecsAnalysis",
                                  .doc = "PyCheckModelSpecsAnalysis(specs)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PyMaxBiasAnalysis : Class<PyMaxBiasAnalysis, SharedAnalysis<passes::MaxBiasAnalysis>> {
  static constexpr ClassInfo info{
      .name = "PyMaxBiasAnalysis", .doc = "PyMaxBiasAnalysis()\n--\n\n", .subclassable = true, .registered = true};
};
struct PyMinValueForConstraintAnalysis
    : Class<PyMinValueForConstraintAnalysis, SharedAnalysis<passes::MinValueForConstraintAnalysis>> {
  static constexpr ClassInfo info{.name = "PyMinValueForConstraintAnalysis",
                                  .doc = "PyMinValueForConstraintAnalysis()\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PySpecsAnalysis : Class<PySpecsAnalysis, SharedAnalysis<passes::SpecsAnalysis>> {
  static constexpr ClassInfo info{
      .name = "PySpecsAnalysis", .doc = "PySpecsAnalysis()\n--\n\n", .subclassable = true, .registered = true};
};
struct PyCheckInfeasibleConstraintsAnalysis
    : Class<PyCheckInfeasibleConstraintsAnalysis, SharedAnalysis<passes::CheckInfeasibleConstraintsAnalysis>> {
  static constexpr ClassInfo info{.name = "PyCheckInfeasibleConstraintsAnalysis",
                                  .doc = "PyCheckInfeasibleConstraintsAnalysis()\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};

}  // namespace ov::py
