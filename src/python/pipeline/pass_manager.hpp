// PyPassManager: a plan of steps made from Python pass objects, run on a
// private copy of a model.
//
// Promises:
//  - `passes` is None (an empty plan), a sequence of pass objects (never a
//    str) or one pass object, tried in that order; when neither form fits,
//    the TypeError of an argument with alternative forms ("PassIn": "PassVec",
//    "Single"). Every element is recognised before any is converted.
//  - `run` never changes the caller's model: it is deep-copied (new
//    environment identity) under its read lock, and no lock is held while
//    the plan runs, so hooks written in Python may use any model freely.
//  - `run` fails, in this order: `model` not a PyModel (no `_m` lookup), the
//    model borrowed exclusively, the requirement check (raised without
//    `record`, before any step ran), a step (raised with a copy of the
//    partial record as `record`; when that attribute cannot be set, without).
//  - `backwards` checks `solution`, then `ir` (a PyTransformationOutput), and
//    maps a copy of the solution back exactly as `ir.record.backward` does,
//    without a warning.
//  - `add` borrows the manager exclusively, everything else shared: a pass
//    cannot extend the plan that is running it.
#pragma once

#include "pipeline/plan.hpp"
#include "python/bind/bind.hpp"
#include "python/pipeline/held_objects.hpp"

namespace ov::py {

struct PyPassManager : Class<PyPassManager, pipeline::Steps> {
  static constexpr ClassInfo info{.name = "PyPassManager", .doc = "PyPassManager(passes)\n--\n\n", .registered = true};
  static int traverse_payload(const pipeline::Steps& s, visitproc visit, void* arg) {
    return traverse_steps(s, visit, arg);
  }
  static void clear_payload(pipeline::Steps& s) { clear_steps(s); }
};

}  // namespace ov::py
