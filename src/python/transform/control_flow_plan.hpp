// PyControlFlowPlan: the plan a control-flow pass chose, a name and steps,
// fixed at construction. And the step-list argument shared with the if-else
// pass: a pipeline (its current steps, copied) or a sequence of passes.
#pragma once

#include "python/bind/bind.hpp"
#include "transpiler/plan.hpp"

namespace ov::py {

struct PyControlFlowPlan : Class<PyControlFlowPlan, transpiler::ControlFlowPlan> {
  static constexpr ClassInfo info{
      .name = "PyControlFlowPlan", .doc = "PyControlFlowPlan(name, steps)\n--\n\n", .registered = true};
};

// The plan of a PyControlFlowPlan instance, copied under a shared borrow;
// otherwise the type mismatch naming "PyControlFlowPlan".
PyResult<transpiler::ControlFlowPlan> copy_control_flow_plan(PyObject* obj);

// A PyPipeline's steps, else a sequence of passes converted in order; when
// neither form fits, the TypeError of an argument with alternative forms.
struct StepsArgument {
  transpiler::Steps steps;
};
template <>
struct FromPy<StepsArgument> {
  static PyResult<StepsArgument> convert(PyObject* obj);
};

}  // namespace ov::py
