/*
 * Turns Python values into a control-flow plan and into step lists. copy_control_flow_plan copies
 * a plan's payload under a shared borrow. extract_steps_form tries a pipeline first and a list of
 * passes second, steps_of turns the chosen form into steps, and FromPy<StepsArgument> chains these
 * two. PyControlFlowPlan gets a constructor and a getter for its name.
 */
#include "python/pipeline/control_flow_plan.hpp"

#include "python/pipeline/py_pass.hpp"
#include "python/utilities/union_error.hpp"

namespace ov::py {

PyResult<pipeline::ControlFlowPlan> copy_control_flow_plan(PyObject* obj) {
  if (!PyControlFlowPlan::check(obj)) return not_an_instance(obj, "PyControlFlowPlan");
  BorrowGuard<Borrow::Shared> guard;
  if (!BorrowGuard<Borrow::Shared>::take(PyControlFlowPlan::borrow_flag(obj), guard)) {
    return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  }
  return PyControlFlowPlan::payload(obj);
}

PyResult<StepsForm> extract_steps_form(PyObject* obj) {
  // A pipeline is tried first, so an object that is one never reaches extract_pass_list.
  auto pipeline = pipeline_steps(obj);
  if (pipeline) return StepsForm{std::move(*pipeline), {}};
  auto passes = extract_pass_list(obj);
  if (!passes) {
    // When both forms fail, both errors are reported under the union's name with the label of each
    // form.
    return union_extraction_error("PipelineOrPassVec",
                                  {{"Pipeline", &pipeline.error()}, {"PassVec", &passes.error()}});
  }
  return StepsForm{std::nullopt, std::move(*passes)};
}

PyResult<pipeline::Steps> steps_of(StepsForm form) {
  if (form.pipeline) return std::move(*form.pipeline);
  // The passes are converted only after the form is settled, in their order.
  return into_steps(std::move(form.passes));
}

PyResult<StepsArgument> FromPy<StepsArgument>::convert(PyObject* obj) {
  OV_ASSIGN(auto form, extract_steps_form(obj));
  OV_ASSIGN(auto steps, steps_of(std::move(form)));
  return StepsArgument{std::move(steps)};
}

namespace {

// The name and steps are fixed here; the class has no setters.
pipeline::ControlFlowPlan new_plan(std::string name, StepsArgument steps) {
  return {std::move(name), std::move(steps.steps)};
}

std::string plan_name(const pipeline::ControlFlowPlan& plan) { return plan.name; }

using M = Members<PyControlFlowPlan>;

const Items<PyControlFlowPlan> kPlanItems{
    M::constructor<"__new__(name, steps)", &new_plan>(),
    M::getter<&plan_name>("name"),
};

}  // namespace
}  // namespace ov::py
