// PyControlFlowPlan: the plan a control-flow pass chose, a name and steps,
// fixed at construction. And the step-list argument shared with the if-else
// pass: a pipeline (its current steps, copied) or a sequence of passes.
#pragma once

#include "python/bind/bind.hpp"
#include "python/pipeline/held_objects.hpp"
#include <optional>
#include <vector>

#include "pipeline/plan.hpp"
#include "python/pipeline/py_pass.hpp"

namespace ov::py {

struct PyControlFlowPlan : Class<PyControlFlowPlan, pipeline::ControlFlowPlan> {
  static constexpr ClassInfo info{
      .name = "PyControlFlowPlan", .doc = "PyControlFlowPlan(name, steps)\n--\n\n", .registered = true};
  static int traverse_payload(const pipeline::ControlFlowPlan& p, visitproc visit, void* arg) {
    return traverse_steps(p.steps, visit, arg);
  }
  static void clear_payload(pipeline::ControlFlowPlan& p) { clear_steps(p.steps); }
};

// The plan of a PyControlFlowPlan instance, copied under a shared borrow;
// otherwise the type mismatch naming "PyControlFlowPlan".
PyResult<pipeline::ControlFlowPlan> copy_control_flow_plan(PyObject* obj);

// A PyPipeline's steps, else a sequence of passes converted in order; when
// neither form fits, the TypeError of an argument with alternative forms.
struct StepsArgument {
  pipeline::Steps steps;
};
// The form of a step-list argument, taken before any element is converted.
struct StepsForm {
  std::optional<pipeline::Steps> pipeline;
  std::vector<PyPass> passes;
};
PyResult<StepsForm> extract_steps_form(PyObject* obj);
// The steps of a form: a pipeline's as copied, the passes converted in order.
PyResult<pipeline::Steps> steps_of(StepsForm form);

template <>
struct FromPy<StepsArgument> {
  static PyResult<StepsArgument> convert(PyObject* obj);
};

}  // namespace ov::py
