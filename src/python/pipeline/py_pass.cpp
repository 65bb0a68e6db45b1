/*
 * Sorts pass objects handed over by Python into forms, turns them into plan steps, and turns plan
 * steps back into Python objects. A process-wide table holds the registered built-in class forms,
 * the single pipeline form and the step makers, and both directions read it. Recognition tries the
 * built-in classes first, then the pipeline class, then the five Python base classes, and falls
 * back to Other. It calls no pass hook: a custom pass's hooks run only later, in into_step, which
 * fixes their answers into an adapter. Converting back gives an adapter's own object or a new
 * pipeline object, or asks each maker in registration order.
 */
#include "python/pipeline/py_pass.hpp"

#include <string>

#include "core/model.hpp"
#include "pipeline/manager.hpp"
#include "python/errors/error_map.hpp"
#include "python/pipeline/adapters.hpp"
#include "python/pipeline/backwards.hpp"
#include "python/pipeline/hook_stack.hpp"
#include "python/pipeline/pass_bases.hpp"
#include "python/pipeline/pipeline_errors.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {

namespace {

// Classes are kept in registration order, and recognition tries them in that order. `pipeline`
// keeps a null type until it is registered, so until then no object is recognised as a pipeline.
struct FormTable {
  std::vector<ClassForm> classes;
  PipelineForm pipeline{};
  std::vector<StepMaker> makers;
};

// A function-local static exists before any static initialiser in another file calls a register
// function, whatever order those files are initialised in.
FormTable& forms() {
  static FormTable table;
  return table;
}

// A null type function marks a form that was never registered, and it matches nothing. Otherwise
// the interpreter's subtype test runs on the object's real type, so neither `__instancecheck__`
// nor a faked `__class__` can change the answer.
bool is_instance(PyObject* obj, PyTypeObject* (*type)()) {
  return type != nullptr && PyType_IsSubtype(Py_TYPE(obj), type()) != 0;
}

struct CustomForm {
  PassForm form;
  PyTypeObject* (*type)();
};

// Tried in this order after built-ins and pipelines. A class deriving from two of these bases
// takes the first one listed, e.g. control flow before transformation.
constexpr CustomForm kCustomForms[] = {
    {PassForm::CustomControlFlow, &PyControlFlowPass::type},
    {PassForm::CustomTransformation, &PyTransformationPass::type},
    {PassForm::CustomAnalysis, &PyAnalysisPass::type},
    {PassForm::CustomMetaAnalysis, &PyMetaAnalysisPass::type},
    {PassForm::CustomComposite, &PyCompositePass::type},
};

// An attribute's text, or "<unknown>" when it is missing or not a str.
std::string text_or_unknown(PyRef value) {
  // Either the lookup failed and left an error set, or the value is not a str. The clear drops
  // that pending error so the caller's own TypeError is the one raised.
  if (!value || !PyUnicode_Check(value.get())) {
    PyErr_Clear();
    return "<unknown>";
  }
  Py_ssize_t size = 0;
  // Encoding fails on text such as lone surrogates, which also reads as "<unknown>". Using the
  // size keeps embedded NUL characters.
  const char* text = PyUnicode_AsUTF8AndSize(value.get(), &size);
  if (text == nullptr) {
    PyErr_Clear();
    return "<unknown>";
  }
  return std::string(text, static_cast<std::size_t>(size));
}

PyErr invalid_pass(PyObject* obj) {
  // `__class__` may be a property written in Python.
  if (auto refused = answer_stack_refusal()) return std::move(*refused);
  // If `__class__` cannot be read, the module part becomes "<unknown>" through an empty reference.
  PyRef cls = PyRef::steal(PyObject_GetAttrString(obj, "__class__"));
  std::string module = cls ? text_or_unknown(PyRef::steal(PyObject_GetAttrString(cls.get(), "__module__")))
                           : text_or_unknown(PyRef());
  // The name is taken from the real type and the module from `__class__`. Passing the int 5 gives
  // "Invalid pass object of type 'builtins.int'".
  std::string name = text_or_unknown(PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__")));
  return type_error("Invalid pass object of type '" + module + "." + name +
                    "'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass.");
}

// Calls `obj.method()` and converts the answer.
template <class T>
PyResult<T> hook_answer(PyObject* obj, const char* method) {
  // Checked before every hook call, so a refused hook never runs and the refusal comes back
  // unchanged.
  if (auto refused = answer_stack_refusal()) return std::move(*refused);
  // A missing method or a raised exception becomes the error. An answer that FromPy<T> refuses
  // fails here too.
  PyRef result = PyRef::steal(PyObject_CallMethod(obj, method, nullptr));
  if (!result) return PyErr::fetch();
  return FromPy<T>::convert(result.get());
}

using Keys = std::vector<std::string>;

// The name is asked first, then the form's hooks in a fixed order; the first failure ends the call
// and no adapter is built. The answers are read only here and moved into the adapter as values,
// together with the object reference.
PyResult<pipeline::PlanStep> custom_step(PassForm form, PyRef obj) {
  PyObject* o = obj.get();
  OV_ASSIGN(auto name, hook_answer<std::string>(o, "name"));
  switch (form) {
    case PassForm::CustomControlFlow: {
      OV_ASSIGN(auto req, hook_answer<Keys>(o, "requires"));
      OV_ASSIGN(auto inv, hook_answer<Keys>(o, "invalidates"));
      OV_ASSIGN(auto prov, hook_answer<Keys>(o, "provides"));
      return pipeline::PlanStep(std::make_shared<const PyControlFlowPassAdapter>(
          std::move(name), std::move(req), std::move(inv), std::move(prov), std::move(obj)));
    }
    case PassForm::CustomTransformation: {
      OV_ASSIGN(auto req, hook_answer<Keys>(o, "requires"));
      OV_ASSIGN(auto inv, hook_answer<Keys>(o, "invalidates"));
      return pipeline::PlanStep(std::make_shared<const PyTransformationPassAdapter>(
          std::move(name), std::move(req), std::move(inv), std::move(obj)));
    }
    case PassForm::CustomAnalysis: {
      OV_ASSIGN(auto req, hook_answer<Keys>(o, "requires"));
      // For analysis, meta-analysis and composite forms, `provides` is a single string, not a list
      // of keys.
      OV_ASSIGN(auto prov, hook_answer<std::string>(o, "provides"));
      return pipeline::PlanStep(std::make_shared<const PyAnalysisPassAdapter>(
          std::move(name), std::move(req), std::move(prov), std::move(obj)));
    }
    case PassForm::CustomMetaAnalysis: {
      OV_ASSIGN(auto prov, hook_answer<std::string>(o, "provides"));
      return pipeline::PlanStep(
          std::make_shared<const PyMetaAnalysisPassAdapter>(std::move(name), std::move(prov), std::move(obj)));
    }
    // Reached only by CustomComposite, because into_step handles Builtin, Pipeline and Other
    // itself. Here `provides` is asked before `invalidates`, unlike the control-flow order.
    default: {
      OV_ASSIGN(auto req, hook_answer<Keys>(o, "requires"));
      OV_ASSIGN(auto prov, hook_answer<std::string>(o, "provides"));
      OV_ASSIGN(auto inv, hook_answer<Keys>(o, "invalidates"));
      return pipeline::PlanStep(std::make_shared<const PyCompositePassAdapter>(
          std::move(name), std::move(req), std::move(prov), std::move(inv), std::move(obj)));
    }
  }
}

// E.g. kind "analysis" and name "x" give "cannot convert analysis pass 'x' to a python pass.".
Result<PyRef> no_python_form(std::string_view kind, std::string_view name) {
  return CoreError(ErrorKind::Internal,
                   "cannot convert " + std::string(kind) + " pass '" + std::string(name) + "' to a python pass.");
}

}  // namespace

// Returns true so a static bool's initialiser can call it.
bool register_class_form(ClassForm entry) {
  forms().classes.push_back(entry);
  return true;
}

// Replaces any earlier entry: only the last registered pipeline class is recognised.
bool register_pipeline_form(PipelineForm entry) {
  forms().pipeline = entry;
  return true;
}

// step_to_python asks the makers in the order they were registered here.
bool register_step_maker(StepMaker maker) {
  forms().makers.push_back(maker);
  return true;
}

PyPass recognize_pass(PyObject* obj) {
  const FormTable& table = forms();
  for (const ClassForm& form : table.classes) {
    // The class form is kept so that into_step can build the step from the object later.
    if (is_instance(obj, form.type)) return PyPass{PassForm::Builtin, PyRef::borrow(obj), std::nullopt, form};
  }
  if (is_instance(obj, table.pipeline.type)) {
    // The copy is taken now, so later edits to the Python pipeline never reach the pass. A failed
    // copy (an instance being edited, or never built) is dropped, and the object goes on to the
    // custom forms, usually ending as Other.
    if (auto copied = table.pipeline.copy(obj)) return PyPass{PassForm::Pipeline, PyRef(), std::move(*copied)};
  }
  for (const CustomForm& custom : kCustomForms) {
    if (is_instance(obj, custom.type)) return PyPass{custom.form, PyRef::borrow(obj), std::nullopt};
  }
  return PyPass{PassForm::Other, PyRef::borrow(obj), std::nullopt};
}

PyResult<pipeline::Steps> pipeline_steps(PyObject* obj) {
  const PipelineForm& form = forms().pipeline;
  // Unlike recognize_pass, a failed copy is returned as the error here.
  if (!is_instance(obj, form.type)) return not_an_instance(obj, "PyPipeline");
  OV_ASSIGN(auto copied, form.copy(obj));
  return std::move(copied.steps);
}

PyResult<std::vector<PyPass>> extract_pass_list(PyObject* obj) {
  // Unrecognised elements are not refused here; they stay in the list as Other for the caller.
  return extract_sequence<PyPass>(obj, [](PyObject* element) -> PyResult<PyPass> { return recognize_pass(element); });
}

PyResult<PyPass> extract_pass(PyObject* obj) {
  PyPass pass = recognize_pass(obj);
  // recognize_pass calls no pass hook, so Other is refused before any hook of the object runs.
  if (pass.form == PassForm::Other) return invalid_pass(obj);
  return pass;
}

PyResult<Unit> nesting_allowed(std::span<const pipeline::PlanStep> steps) {
  // One level below the plan the steps are given to.
  if (auto failed = pipeline::PassManager::check_nesting(steps, 2)) {
    // check_nesting answers only when the steps are too deep. Its error goes straight through the
    // core error, so it carries no record.
    return transpiler_error_to_pyerr(std::move(failed->error));
  }
  return Unit{};
}

PyErr python_cause_error(PyErr err) { return error_to_pyerr(pyerr_to_core_error(std::move(err))); }

PyResult<pipeline::PlanStep> into_step(PyPass pass) {
  switch (pass.form) {
    case PassForm::Builtin:
      // Built-in passes are built by their class's own function from the object's settings.
      return pass.builtin.into_step(pass.object.get());
    case PassForm::Pipeline:
      // Moves out the copy taken at recognition, so the Python object is not read again.
      return pipeline::PlanStep(std::make_shared<const pipeline::Pipeline>(std::move(*pass.pipeline)));
    case PassForm::Other:
      return invalid_pass(pass.object.get());
    default: {
      // Hook failures are re-raised through the core error, with the hook's exception kept as the
      // cause.
      auto step = custom_step(pass.form, std::move(pass.object));
      // The stack limit is the framework's own refusal, not a failure of the hook.
      if (!step && !is_hook_stack_refusal(step.error())) return python_cause_error(std::move(step).error());
      return step;
    }
  }
}

PyResult<pipeline::Steps> into_steps(std::vector<PyPass> passes) {
  pipeline::Steps steps;
  steps.reserve(passes.size());
  // Strictly in order: on the first failure the steps built so far are dropped, but the hooks of
  // earlier custom passes have already run.
  for (PyPass& pass : passes) {
    OV_ASSIGN(auto step, into_step(std::move(pass)));
    steps.push_back(std::move(step));
  }
  return steps;
}

Result<PyRef> step_to_python(const pipeline::PlanStep& step) {
  using pipeline::StepKind;
  // Passes of one of the five adapter types return their own Python object, found by dynamic_cast.
  // A built-in pass of the same kind fails the cast and breaks out to the makers.
  switch (step.kind()) {
    case StepKind::Transformation:
      if (const auto* a = dynamic_cast<const PyTransformationPassAdapter*>(&step.get<pipeline::TransformationPass>())) {
        return PyRef::borrow(a->object());
      }
      break;
    case StepKind::Analysis:
      if (const auto* a = dynamic_cast<const PyAnalysisPassAdapter*>(&step.get<pipeline::AnalysisPass>())) {
        return PyRef::borrow(a->object());
      }
      break;
    case StepKind::MetaAnalysis:
      if (const auto* a = dynamic_cast<const PyMetaAnalysisPassAdapter*>(&step.get<pipeline::MetaAnalysisPass>())) {
        return PyRef::borrow(a->object());
      }
      break;
    case StepKind::ControlFlow:
      if (const auto* a = dynamic_cast<const PyControlFlowPassAdapter*>(&step.get<pipeline::ControlFlowPass>())) {
        return PyRef::borrow(a->object());
      }
      break;
    case StepKind::Composite:
      if (const auto* a = dynamic_cast<const PyCompositePassAdapter*>(&step.get<pipeline::CompositePass>())) {
        return PyRef::borrow(a->object());
      }
      break;
    case StepKind::Pipeline:
      return forms().pipeline.make(step.get<pipeline::Pipeline>());
  }
  for (StepMaker maker : forms().makers) {
    // The first maker that claims the step ends the search, even when what it holds is an error.
    if (auto made = maker(step)) return std::move(*made);
  }
  // No maker claimed the step, so the error names its kind and the pass's name.
  switch (step.kind()) {
    case StepKind::Transformation:
      return no_python_form("transformation", step.get<pipeline::TransformationPass>().name());
    case StepKind::Analysis:
      return no_python_form("analysis", step.get<pipeline::AnalysisPass>().name());
    case StepKind::MetaAnalysis:
      return no_python_form("meta-analysis", step.get<pipeline::MetaAnalysisPass>().name());
    case StepKind::ControlFlow:
      return no_python_form("control-flow", step.get<pipeline::ControlFlowPass>().name());
    case StepKind::Composite:
      return no_python_form("composite", step.get<pipeline::CompositePass>().name());
    case StepKind::Pipeline:
      break;
  }
  return forms().pipeline.make(step.get<pipeline::Pipeline>());
}

Result<std::vector<PyRef>> steps_to_python(std::span<const pipeline::PlanStep> steps) {
  std::vector<PyRef> out;
  out.reserve(steps.size());
  // The first failure ends the loop, and the objects already made are released with `out`.
  for (const pipeline::PlanStep& step : steps) {
    OV_ASSIGN(auto made, step_to_python(step));
    out.push_back(std::move(made));
  }
  return out;
}

}  // namespace ov::py
