/*
 * Binds PyPassManager's Python methods over a list of plan steps. The constructor and `add`
 * convert pass objects into steps. `run` deep-copies the caller's model, checks the plan's
 * requirements, then runs the steps on the copy and hands back the model, context and record as a
 * new PyTransformationOutput. Failures of either stage become Python exceptions through
 * run_error_to_pyerr. `backwards` maps a solution back through the record of a given output, and
 * str and repr both render the plan.
 */
#include "python/pipeline/pass_manager.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "pipeline/manager.hpp"
#include "pipeline/plan_tree.hpp"
#include "python/model/py_model.hpp"
#include "python/pipeline/py_pass.hpp"
#include "python/pipeline/record.hpp"
#include "python/pipeline/transformation_output.hpp"
#include "python/solution/py_solution.hpp"
#include "python/utilities/sequence.hpp"
#include "python/utilities/union_error.hpp"

namespace ov::py {

namespace {

using pipeline::PlanFailure;

// The recognised passes of a `passes` argument other than None.
struct PassIn {
  std::vector<PyPass> passes;
};

}  // namespace

template <>
struct FromPy<PassIn> {
  // The sequence form is tried first; a single pass is tried only when that fails, and the error
  // then names both attempts.
  static PyResult<PassIn> convert(PyObject* obj) {
    auto many = extract_sequence<PyPass>(obj, &extract_pass);
    if (many) return PassIn{std::move(*many)};
    auto one = extract_pass(obj);
    if (!one) return union_extraction_error("PassIn", {{"PassVec", &many.error()}, {"Single", &one.error()}});
    PassIn single;
    single.passes.push_back(std::move(*one));
    return single;
  }
};

namespace {

PyResult<pipeline::Steps> new_manager(std::optional<PassIn> passes) {
  // A missing `passes` (None) gives an empty plan rather than an error.
  if (!passes) return pipeline::Steps{};
  return into_steps(std::move(passes->passes));
}

PyResult<Unit> add(pipeline::Steps& steps, PyPass pass) {
  // The step is appended only after conversion succeeds, so a failed `add` leaves the plan as it
  // was.
  OV_ASSIGN(auto step, into_step(std::move(pass)));
  steps.push_back(std::move(step));
  return Unit{};
}

// The caller's model copied with an environment of its own, under the
// caller's shared borrow and read lock, both released before any step runs.
PyResult<core::Model> working_copy(PyObject* model) {
  auto checked = downcast_model(model);
  if (!checked) return detail::with_note(std::move(checked).error(), "model");
  // The guard lives until this function returns, so the shared borrow covers the read and clone
  // and is gone before any step runs.
  BorrowGuard<Borrow::Shared> guard;
  if (!BorrowGuard<Borrow::Shared>::take(PyModel::borrow_flag(*checked), guard)) {
    return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  }
  return PyModel::payload(*checked).model.read([](const core::Model& m) { return m.deep_clone(); });
}

PyResult<New<PyTransformationOutput>> run(const pipeline::Steps& steps, PyObject* model) {
  OV_ASSIGN(auto working, working_copy(model));
  // Starts empty: the check counts only what earlier steps of this plan provide.
  pipeline::KeySet satisfied;
  // Runs before any step and carries no record, since nothing has run yet.
  if (auto failed = pipeline::PassManager::check_requirements(steps, satisfied)) {
    return run_error_to_pyerr(pipeline::transpiler_error_into_core_error_with_record(std::move(*failed)));
  }
  // Context and record start empty; the model is the private copy, so the caller's model is never
  // touched.
  TransformationOutput out{{}, std::move(working), {}};
  if (auto failed = pipeline::PassManager::run_steps(steps, out.context, out.model, out.record)) {
    // The record built so far moves into the failure, so the raised error can carry it.
    failed->record = std::move(out.record);
    return run_error_to_pyerr(pipeline::transpiler_error_into_core_error_with_record(std::move(*failed)));
  }
  return New<PyTransformationOutput>{std::move(out)};
}

PyResult<PyRef> backwards(const pipeline::Steps&, PyObject* solution, PyObject* ir) {
  if (auto checked = downcast_solution(solution); !checked) {
    return detail::with_note(std::move(checked).error(), "solution");
  }
  auto output = downcast_transformation_output(ir);
  if (!output) return detail::with_note(std::move(output).error(), "ir");
  // Held while map_solution_back reads the output's record, so an exclusive borrow of the output
  // cannot change it meanwhile.
  BorrowGuard<Borrow::Shared> guard;
  if (!BorrowGuard<Borrow::Shared>::take(PyTransformationOutput::borrow_flag(*output), guard)) {
    return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  }
  return map_solution_back(PyTransformationOutput::payload(*output).record, solution);
}

std::string text(const pipeline::Steps& steps) { return pipeline::render_pass_manager(steps); }

using M = Members<PyPassManager>;
const Items<PyPassManager> kItems{
    M::constructor<"__new__(passes)", &new_manager>(),
    M::method<"add(pass)", &add>("Append a pass to the manager."),
    M::method<"run(model)", &run>(
        "Run the pass manager on a deep clone of the input model.\n\nThe Python binding does not mutate the "
        "caller's model in place; the\nreturned [`PyTransformationOutput`] contains the transformed model."),
    M::method<"backwards(solution, ir)", &backwards>(
        "Deprecated compatibility wrapper around [`PyTransformationOutput::backward`]."),
    M::unary<Py_tp_str, &text>(),
    M::unary<Py_tp_repr, &text>(),
};

}  // namespace
}  // namespace ov::py
