// PyPipeline: a named list of plan steps built from pass objects, handed on
// as one pass. Each pass is converted when it is added, so a pass written in
// Python answers its name and keys at that moment; a plan made from the
// pipeline takes a copy of its steps (passes shared), and later edits do not
// reach it.
//
// Promises:
//  - Every operation runs in the plain frame: a fault is the boundary fault,
//    never PyInternalPanicError.
//  - `requires`, `provides` and `invalidates` are byte-sorted unions over the
//    steps at every depth; nothing is subtracted and step order plays no part.
//  - A failed `add` leaves the steps as they were; an element that is no pass
//    object fails the argument (`steps` or `pass`) before anything is
//    converted, a pass whose hooks fail fails the call with their error.
//  - Steps nesting deeper than a run takes (through pipelines and control-flow
//    branches, the pipeline's own steps one level below a manager's) are
//    refused when the pipeline is built or added to, with the run's error.
//  - Adding a pipeline to itself is refused as no pass object: while `add`
//    edits it, the pipeline cannot be read.
//  - `passes()` gives a nested pipeline back as a new PyPipeline holding a
//    copy of its name and steps (passes shared).
#pragma once

#include "pipeline/plan.hpp"
#include "python/bind/bind.hpp"
#include "python/pipeline/held_objects.hpp"

namespace ov::py {

struct PyPipeline : Class<PyPipeline, pipeline::Pipeline> {
  static constexpr ClassInfo info{.name = "PyPipeline",
                                  .doc = "PyPipeline(name, steps)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true,
                                  .plain_frame = true};
  static int traverse_payload(const pipeline::Pipeline& p, visitproc visit, void* arg) {
    return traverse_steps(p.steps, visit, arg);
  }
  static void clear_payload(pipeline::Pipeline& p) { clear_steps(p.steps); }
};

}  // namespace ov::py
