/*
 * Binds the framework's IfElse control-flow pass to Python. The constructor converts the condition
 * and both branches into plan steps and refuses branches that nest too deep. It collects requires,
 * provides and invalidates as unions over both branches, then builds one immutable IfElse that the
 * Python object shares. When IfElse runs, it calls back through AskCondition, which calls the
 * Python condition with a copied model and a new context object and turns a Python error into a
 * core error. The garbage-collector hooks reach the held condition only while this object is the
 * pass's sole owner.
 */
#include "python/passes/if_else_pass.hpp"

#include <string>
#include <vector>

#include "core/model.hpp"
#include "passes/if_else/default_name.hpp"
#include "pipeline/manager.hpp"
#include "python/bind/convert.hpp"
#include "python/model/py_model.hpp"
#include "python/pipeline/adapters.hpp"
#include "python/pipeline/backwards.hpp"
#include "python/pipeline/control_flow_plan.hpp"
#include "python/pipeline/held_objects.hpp"
#include "python/pipeline/pipeline_errors.hpp"
#include "python/pipeline/py_pass.hpp"
#include "python/pipeline/py_pass_context.hpp"

namespace ov::py {
namespace {

using passes::IfElse;
using Payload = std::shared_ptr<const IfElse>;

// The model object wraps a clone, so a condition that mutates its argument cannot change the model
// the pass is deciding on. A null return from the call means Python raised, and that error is
// fetched. The answer then goes through FromPy<bool>, not through truthiness.
PyResult<bool> ask(PyObject* condition, const core::Model& model, const pipeline::PassContext& context) {
  OV_ASSIGN(auto model_obj, new_py_model(PyModel::type(), share_model(clone_model(model))));
  OV_ASSIGN(auto ctx_obj, new_py_pass_context_of(context));
  PyObject* args[] = {model_obj.get(), ctx_obj.get()};
  // The call passes two positional arguments and no keyword names. The new reference it returns is
  // stolen so that it is released on every path.
  PyRef answer = PyRef::steal(PyObject_Vectorcall(condition, args, 2, nullptr));
  if (!answer) return PyErr::fetch();
  return FromPy<bool>::convert(answer.get());
}

// The Python callable is kept alive by a PythonObjectHolder inside AskCondition for as long as the
// IfElse condition exists.
std::shared_ptr<const passes::IfElseCondition> condition_of(PyRef obj) {
  return std::make_shared<const passes::IfElseCondition>(
      AskCondition{std::make_shared<const PythonObjectHolder>(std::move(obj))});
}

// Both branches feed one SortedKeys before it is copied out in its iteration order. For example,
// `then` requiring {a, c} and `otherwise` requiring {b} give [a, b, c].
std::vector<std::string> union_of(void (*collect)(std::span<const pipeline::PlanStep>, pipeline::SortedKeys&),
                                  const pipeline::Steps& a, const pipeline::Steps& b) {
  pipeline::SortedKeys keys;
  collect(a, keys);
  collect(b, keys);
  return {keys.begin(), keys.end()};
}

// The parameter name is attached as a note, so the Python error says which argument was not a
// pipeline or pass sequence.
PyResult<StepsForm> form_of(PyObject* obj, const char* param) {
  auto form = extract_steps_form(obj);
  if (!form) return detail::with_note(std::move(form).error(), param);
  return form;
}

PyResult<Payload> new_if_else(PyObject* condition, PyObject* then, PyObject* otherwise, PyObject* name) {
  PyRef cond = PyRef::borrow(condition);
  OV_ASSIGN(auto then_form, form_of(then, "then"));
  OV_ASSIGN(auto otherwise_form, form_of(otherwise, "otherwise"));
  std::string pass_name;
  // None leaves pass_name empty here; the default name is filled in only after every check has
  // passed.
  if (name != Py_None) {
    auto given = FromPy<std::string>::convert(name);
    if (!given) return detail::with_note(std::move(given).error(), "name");
    pass_name = std::move(*given);
  }
  OV_ASSIGN(auto then_steps, steps_of(std::move(then_form)));
  OV_ASSIGN(auto otherwise_steps, steps_of(std::move(otherwise_form)));
  // Deeper branches could never run, and a deep chain is dropped recursively.
  for (const pipeline::Steps* branch : {&then_steps, &otherwise_steps}) {
    OV_TRY(nesting_allowed(*branch));
  }
  // Plain unions with nothing subtracted: a key that one branch provides stays among the
  // requirements if the other branch requires it.
  auto requires_keys = union_of(&pipeline::collect_requires, then_steps, otherwise_steps);
  auto invalidates = union_of(&pipeline::collect_invalidates, then_steps, otherwise_steps);
  auto provides = union_of(&pipeline::collect_provides, then_steps, otherwise_steps);
  if (name == Py_None) pass_name = passes::if_else_default_name();
  return std::make_shared<const IfElse>(std::move(pass_name), std::move(then_steps), std::move(otherwise_steps),
                                        std::move(requires_keys), std::move(provides), std::move(invalidates),
                                        condition_of(std::move(cond)));
}

std::string name(const Payload& p) { return std::string(p->name()); }
std::vector<std::string> keys(pipeline::KeyList list) { return {list.begin(), list.end()}; }
std::vector<std::string> requires_keys(const Payload& p) { return keys(p->requires_()); }
std::vector<std::string> provides(const Payload& p) { return keys(p->provides()); }
std::vector<std::string> invalidates(const Payload& p) { return keys(p->invalidates()); }
std::string text(const Payload& p) { return p->fmt(); }

// The model is cloned inside `read`, so the pass runs on a private copy and the Python model is
// left unchanged. `ctx` must convert to a SharedAnalysisCache, which is given to PassContext both
// dereferenced and as the shared handle.
PyResult<PyRef> run(const Payload& p, PyObject* model, PyObject* ctx) {
  auto checked = downcast_model(model);
  if (!checked) return detail::with_note(std::move(checked).error(), "model");
  core::Model copy = PyModel::payload(*checked).model.read([](const core::Model& m) { return clone_model(m); });
  auto cache = FromPy<SharedAnalysisCache>::convert(ctx);
  if (!cache) return detail::with_note(std::move(cache).error(), "ctx");
  // `or_raise` turns a failed run into a Python exception; a successful run's plan is handed to
  // PyControlFlowPlan.
  OV_ASSIGN(auto plan, or_raise(p->run(copy, pipeline::PassContext{**cache, *cache})));
  return PyControlFlowPlan::create(std::move(plan));
}

}  // namespace

// When a plan step or another object also shares the pass, this object does not solely own the
// held condition. Reporting it then would miscount references for the collector, so 0 is returned
// without visiting.
int PyIfElsePass::traverse_payload(const Payload& pass, visitproc visit, void* arg) {
  return pass && pass.use_count() == 1 ? traverse_if_else(*pass, visit, arg) : 0;
}

// For the same reason, the condition is cleared only when no other owner could still run the pass.
void PyIfElsePass::clear_payload(Payload& pass) {
  if (pass && pass.use_count() == 1) clear_if_else(*pass);
}

// The Attached guard lives across the whole Python call and the error conversion.
Result<bool> AskCondition::operator()(const core::Model& model, const pipeline::PassContext& context) const {
  Attached attached;
  auto answer = ask(held->get(), model, context);
  if (!answer) return pyerr_to_core_error(std::move(answer).error());
  return *answer;
}

namespace {

// This registers PyIfElsePass as a shared-pass form whose payload is taken as a
// pipeline::ControlFlowPass.
const bool kRecognized =
    SharedPassForm<PyIfElsePass, pipeline::ControlFlowPass>::register_as();

using M = Members<PyIfElsePass>;
const Items<PyIfElsePass> kItems{
    M::constructor<"__new__(condition, then, otherwise, name)", &new_if_else>(),
    M::method<"name()", &name>(),
    M::method<"requires()", &requires_keys>(),
    M::method<"provides()", &provides>(),
    M::method<"invalidates()", &invalidates>(),
    M::method<"run(model, ctx)", &run>(),
    M::unary<Py_tp_str, &text>(),
};

}  // namespace
}  // namespace ov::py
