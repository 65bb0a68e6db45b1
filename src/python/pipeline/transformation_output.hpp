// PyTransformationOutput: what a finished run of a pass manager leaves: the
// record of the run, the transformed model and the analysis results as they
// stood after the last step. Made by the manager only; never changed after.
//
// Promises:
//  - Every attribute read hands out a new object over a copy: a new PyModel
//    (own name, sense, objective and constraints, a new empty metadata map),
//    a new record, a new context (keys copied, results shared).
//  - The models handed out share the one environment of the held model, the
//    run's working environment: a variable added through one is seen by all.
#pragma once

#include "core/model.hpp"
#include "pipeline/plan.hpp"
#include "pipeline/record.hpp"
#include "python/bind/bind.hpp"
#include "python/pipeline/held_objects.hpp"

namespace ov::py {

struct TransformationOutput {
  pipeline::TransformationRecord record;
  core::Model model;
  pipeline::AnalysisCache context;
};

struct PyTransformationOutput : Class<PyTransformationOutput, TransformationOutput> {
  static constexpr ClassInfo info{.name = "PyTransformationOutput", .registered = true};
  static int traverse_payload(const TransformationOutput& o, visitproc visit, void* arg) {
    return traverse_cache(o.context, visit, arg);
  }
  static void clear_payload(TransformationOutput& o) { clear_cache(o.context); }
};

// An instance of PyTransformationOutput, else the type mismatch naming it.
PyResult<PyObject*> downcast_transformation_output(PyObject* obj);

}  // namespace ov::py
