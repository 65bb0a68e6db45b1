/*
 * Runs passes written in Python for the framework. Each adapter attaches to the interpreter, hands
 * its object a fresh copy of the model and a pass context through call_python_hook, and converts
 * the answer back. Transformations and composites go through call_forward, which records the pass
 * class's module and qualified name, checks the returned tuple's shape and copies the returned
 * model before the artifact is encoded. Analyses and composites store the returned object itself
 * in the cache, a control-flow pass's answer is copied out of a PyControlFlowPlan, and a
 * meta-analysis gets the remaining plan steps as a Python list. Failures of the Python calls
 * become framework errors through hook_failure.
 */
#include "python/pipeline/adapters.hpp"

#include "core/model.hpp"
#include "python/model/py_model.hpp"
#include "python/pipeline/adapter_artifact.hpp"
#include "python/pipeline/backwards.hpp"
#include "python/pipeline/control_flow_plan.hpp"
#include "python/pipeline/hook_stack.hpp"
#include "python/pipeline/py_pass.hpp"
#include "python/pipeline/py_pass_context.hpp"

namespace ov::py {

namespace {

using pipeline::TranspilerError;


// `method(model, ctx)` on fresh copies of the model and the visible results.
PyResult<PyRef> call_python_hook(PyObject* obj, const char* method, const core::Model& model,
                                 const pipeline::PassContext& context) {
  // The stack check comes first, so a refusal returns before the model is cloned or any Python
  // object is made.
  if (auto refused = hook_stack_refusal()) return std::move(*refused);
  PyRef name = PyRef::steal(PyUnicode_FromString(method));
  if (!name) return PyErr::fetch();
  // The hook works on a clone. Whatever it does to the object it was handed leaves `model` as it
  // was; only a model it returns comes back, through returned_model.
  OV_ASSIGN(auto model_obj, new_py_model(PyModel::type(), share_model(clone_model(model))));
  OV_ASSIGN(auto ctx, new_py_pass_context_of(context));
  // For PyObject_VectorcallMethod, args[0] is the receiver and is counted among the three. The
  // offset flag lets the interpreter overwrite args[0] for a moment while it binds the method.
  PyObject* args[] = {obj, model_obj.get(), ctx.get()};
  PyRef result = PyRef::steal(
      PyObject_VectorcallMethod(name.get(), args, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
  if (!result) return PyErr::fetch();
  return result;
}

// The model of a returned PyModel, copied under its read lock. One of
// another environment than the run's (a model the pass built or keeps) is
// copied with its environment: the later steps of the run add variables to
// the output's environment, which must not be one that the pass, or the
// caller through it, still holds.
PyResult<core::Model> returned_model(PyObject* obj, const core::SharedEnvironment& run_env) {
  // The object must be a PyModel before its borrow flag and payload are touched.
  OV_TRY(downcast_model(obj));
  BorrowGuard<Borrow::Shared> guard;
  // If the flag refuses a shared borrow, the result is a RuntimeError with the refusal's text, and
  // the model is not read.
  if (!BorrowGuard<Borrow::Shared>::take(PyModel::borrow_flag(obj), guard)) {
    return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  }
  return PyModel::payload(obj).model.read([&](const core::Model& m) {
    return m.environment_id.same_as(run_env) ? clone_model(m) : m.deep_clone();
  });
}

// What call_forward takes from a `_forward` tuple: item 0 as a copied model, item 1 as the
// artifact and, for composites only, item 2 as `result`.
struct ForwardAnswer {
  core::Model model;
  PyRef artifact;
  PyRef result;  // composites only
};

// Fills `names` before `_forward` runs, so a failed class lookup stops the pass before any hook is
// called. The answer must be a tuple of exactly two items, or three for a composite. For example,
// a composite that returns (m, a) fails with the "(model, artifact, result)" message: an Internal
// core error wrapped as External directly, not through hook_failure.
pipeline::TResult<ForwardAnswer> call_forward(PyObject* obj, const core::Model& model,
                                                const pipeline::PassContext& context, bool composite,
                                                PyAdapterArtifact& names) {
  auto class_names = class_names_of(obj);
  if (!class_names) return hook_failure(std::move(class_names).error());
  names.pass_module = std::move(class_names->first);
  names.pass_qualname = std::move(class_names->second);
  auto result = call_python_hook(obj, "_forward", model, context);
  if (!result) return hook_failure(std::move(result).error());
  PyObject* tuple = result->get();
  // Anything but a tuple is the type mismatch naming "tuple", sent through hook_failure.
  if (!PyTuple_Check(tuple)) return hook_failure(not_an_instance(tuple, "tuple"));
  const Py_ssize_t wanted = composite ? 3 : 2;
  if (PyTuple_GET_SIZE(tuple) != wanted) {
    return TranspilerError::external(CoreError(
        ErrorKind::Internal, composite ? "expected (model, artifact, result)" : "expected (_model, _artifact)"));
  }
  // The returned model is compared with the input model's environment, so returned_model can
  // decide between a plain clone and a deep clone.
  auto copied = returned_model(PyTuple_GET_ITEM(tuple, 0), model.environment_id);
  if (!copied) return hook_failure(std::move(copied).error());
  // The items are taken out of the tuple while `result` still holds it. Outside a composite,
  // `answer.result` stays empty.
  ForwardAnswer answer{std::move(*copied), PyRef::borrow(PyTuple_GET_ITEM(tuple, 1)), PyRef()};
  if (composite) answer.result = PyRef::borrow(PyTuple_GET_ITEM(tuple, 2));
  return answer;
}

}  // namespace

PyTransformationPassAdapter::PyTransformationPassAdapter(std::string name, KeyVector requires_keys,
                                                         KeyVector invalidates, PyRef object)
    : name_(std::move(name)), requires_keys_(std::move(requires_keys)), invalidates_(std::move(invalidates)),
      object_(std::move(object)) {}

// Attached holds the interpreter across the hook and the encoding. `model` is assigned only after
// call_forward has succeeded, so a failure in the hook or in the tuple's shape leaves the caller's
// model untouched.
pipeline::TResult<pipeline::ErasedArtifact> PyTransformationPassAdapter::forward(
    core::Model& model, const pipeline::PassContext& context) const {
  Attached attached;
  PyAdapterArtifact artifact;
  auto answer = call_forward(object_.get(), model, context, false, artifact);
  OV_TRY(answer);
  model = std::move(answer.value().model);
  artifact.artifact = std::move(answer.value().artifact);
  return encode_adapter_artifact(std::move(artifact));
}

// The transformation glyph followed by the pass name.
std::string PyTransformationPassAdapter::fmt() const {
  return pipeline::pass_text(pipeline::kTransformationGlyph, name_);
}

PyAnalysisPassAdapter::PyAnalysisPassAdapter(std::string name, KeyVector requires_keys, std::string provides,
                                             PyRef object)
    : name_(std::move(name)), requires_keys_(std::move(requires_keys)), provides_(std::move(provides)),
      object_(std::move(object)) {}

// `_run` gets the same fresh copies as `_forward`. Its return value, of any Python type, is stored
// under `provides_`, replacing what that key held.
pipeline::TStatus PyAnalysisPassAdapter::run(const core::Model& model, const pipeline::PassContext& context,
                                               pipeline::AnalysisCache& cache) const {
  Attached attached;
  auto result = call_python_hook(object_.get(), "_run", model, context);
  if (!result) return hook_failure(std::move(result).error());
  store_python_analysis_result(cache, provides_, std::move(*result));
  return Unit{};
}

std::string PyAnalysisPassAdapter::fmt() const { return pipeline::pass_text(pipeline::kAnalysisGlyph, name_); }

PyMetaAnalysisPassAdapter::PyMetaAnalysisPassAdapter(std::string name, std::string provides, PyRef object)
    : name_(std::move(name)), provides_(std::move(provides)), object_(std::move(object)) {}

// Unlike the other hooks, `_run` here receives no model or context, only the steps still to come,
// as one list.
pipeline::TStatus PyMetaAnalysisPassAdapter::run(std::span<const pipeline::PlanStep> rest,
                                                   pipeline::AnalysisCache& cache) const {
  Attached attached;
  auto objects = steps_to_python(rest);
  // A failure to convert the steps is wrapped as External directly, not through hook_failure.
  if (!objects.ok()) return TranspilerError::external(std::move(objects).error());
  // The list is made at its full size so that each slot is filled exactly once below.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(objects.value().size())));
  if (!list) return hook_failure(PyErr::fetch());
  for (std::size_t i = 0; i < objects.value().size(); ++i) {
    // PyList_SET_ITEM steals a reference, so each converted object gives its reference up to the
    // list.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), objects.value()[i].release());
  }
  // This stack check runs only after the list is built, just before Python code is called.
  if (auto refused = hook_stack_refusal()) return hook_failure(std::move(*refused));
  // The "O" format passes the list as the single argument to `_run`.
  PyRef result = PyRef::steal(PyObject_CallMethod(object_.get(), "_run", "O", list.get()));
  if (!result) return hook_failure(PyErr::fetch());
  store_python_meta_analysis_result(cache, provides_, std::move(result));
  return Unit{};
}

std::string PyMetaAnalysisPassAdapter::fmt() const {
  return pipeline::pass_text(pipeline::kMetaAnalysisGlyph, name_);
}

PyControlFlowPassAdapter::PyControlFlowPassAdapter(std::string name, KeyVector requires_keys, KeyVector invalidates,
                                                   KeyVector provides, PyRef object)
    : name_(std::move(name)), requires_keys_(std::move(requires_keys)), invalidates_(std::move(invalidates)),
      provides_(std::move(provides)), object_(std::move(object)) {}

// The answer must be a PyControlFlowPlan. Its plan is copied out, so the run does not depend on
// the Python object after this call returns.
pipeline::TResult<pipeline::ControlFlowPlan> PyControlFlowPassAdapter::run(
    const core::Model& model, const pipeline::PassContext& context) const {
  Attached attached;
  auto result = call_python_hook(object_.get(), "_run", model, context);
  if (!result) return hook_failure(std::move(result).error());
  auto plan = copy_control_flow_plan(result->get());
  if (!plan) return hook_failure(std::move(plan).error());
  return std::move(*plan);
}

std::string PyControlFlowPassAdapter::fmt() const {
  return pipeline::pass_text(pipeline::kControlFlowGlyph, name_);
}

PyCompositePassAdapter::PyCompositePassAdapter(std::string name, KeyVector requires_keys, std::string provides,
                                               KeyVector invalidates, PyRef object)
    : name_(std::move(name)), requires_keys_(std::move(requires_keys)), provides_(std::move(provides)),
      invalidates_(std::move(invalidates)), object_(std::move(object)) {}

// The order matches the transformation's forward, with the composite's result stored between them.
// The cache keeps that result even if encoding the artifact then fails.
pipeline::TResult<pipeline::ErasedArtifact> PyCompositePassAdapter::forward(
    core::Model& model, const pipeline::PassContext& context, pipeline::AnalysisCache& cache) const {
  Attached attached;
  PyAdapterArtifact artifact;
  auto answer = call_forward(object_.get(), model, context, true, artifact);
  OV_TRY(answer);
  model = std::move(answer.value().model);
  store_python_analysis_result(cache, provides_, std::move(answer.value().result));
  artifact.artifact = std::move(answer.value().artifact);
  return encode_adapter_artifact(std::move(artifact));
}

std::string PyCompositePassAdapter::fmt() const { return pipeline::pass_text(pipeline::kCompositeGlyph, name_); }

}  // namespace ov::py
