// The two ready-made pipelines towards the forms binary solvers take: a
// minimisation over binary variables that keeps its constraints, and an
// unconstrained one whose linear constraints become penalty terms. Each
// object builds its own passes once and never changes them; a plan step made
// from it shares its pipeline.
//
// Promises:
//  - Constructors and `__str__` run in the plain frame.
//  - The unconstrained pipeline's penalty_scaling passes the equality
//    penalty's own check (finite and greater than 0) before anything is built.
//  - Their text is the pipeline text; repr is Python's default.
#pragma once

#include <memory>

#include "pipeline/plan.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

using SharedPipeline = std::shared_ptr<const pipeline::Pipeline>;

struct PyToBinaryMinimizationPipeline : Class<PyToBinaryMinimizationPipeline, SharedPipeline> {
  static constexpr ClassInfo info{.name = "PyToBinaryMinimizationPipeline",
                                  .doc = "PyToBinaryMinimizationPipeline()\n--\n\n",
                                  .subclassable = true,
                                  .registered = true,
                                  .plain_frame = true};
};

struct PyToUnconstrainedBinaryPipeline : Class<PyToUnconstrainedBinaryPipeline, SharedPipeline> {
  static constexpr ClassInfo info{.name = "PyToUnconstrainedBinaryPipeline",
                                  .doc = "PyToUnconstrainedBinaryPipeline(penalty_scaling)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true,
                                  .plain_frame = true};
};

}  // namespace ov::py
