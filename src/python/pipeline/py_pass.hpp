// Pass objects handed over by Python code, and their conversion into plan
// steps and back.
//
// Recognition tries the forms in the order of PassForm with the
// interpreter's subtype test (no instance-check hooks) and never fails:
// anything unrecognised is Other, refused by into_step. The classes of this
// module (the analyses, the predefined pipelines, the if-else pass, the
// built-in transformations) register their form while the module loads and
// are all Builtin: no two are related and their instance layouts differ, so
// no object is an instance of two of them and their order does not matter.
// An unregistered form never matches.
//
// Promises:
//  - A step never depends on the Python object it came from after
//    conversion: built-in settings are immutable values shared or copied,
//    pipelines are copied at recognition (passes shared).
//  - Everything here runs with the interpreter attached.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "error/core_error.hpp"
#include "pipeline/plan.hpp"
#include "python/bind/bind.hpp"
#include "python/pipeline/backwards.hpp"

namespace ov::py {

enum class PassForm : std::uint8_t {
  Builtin,
  Pipeline,
  CustomControlFlow,
  CustomTransformation,
  CustomAnalysis,
  CustomMetaAnalysis,
  CustomComposite,
  Other,
};

// A class of this module whose instances are Builtin: its type and the step
// built from an instance's settings (under a shared borrow); an instance
// whose payload was never built gives not_initialized.
struct ClassForm {
  PyTypeObject* (*type)() = nullptr;
  PyResult<pipeline::PlanStep> (*into_step)(PyObject* obj) = nullptr;
};

// A recognised pass object: a reference to it, for Builtin the form of its
// class, for Pipeline the copied name and steps.
struct PyPass {
  PassForm form = PassForm::Other;
  PyRef object;
  std::optional<pipeline::Pipeline> pipeline;
  ClassForm builtin{};
};
// A Pipeline class: its type, a copy of an instance's name and steps taken
// under a shared borrow (RuntimeError when it cannot be borrowed,
// not_initialized for an instance never built), and a new instance holding a
// copy of a pipeline step's name and steps.
struct PipelineForm {
  PyTypeObject* (*type)() = nullptr;
  PyResult<pipeline::Pipeline> (*copy)(PyObject* obj) = nullptr;
  Result<PyRef> (*make)(const pipeline::Pipeline& pipeline) = nullptr;
};
// The Python object of a step whose pass belongs to the maker's classes;
// none when it does not.
using StepMaker = std::optional<Result<PyRef>> (*)(const pipeline::PlanStep& step);

// For static initialisers of the classes' files; each returns true.
bool register_class_form(ClassForm entry);
bool register_pipeline_form(PipelineForm entry);
bool register_step_maker(StepMaker maker);

// The form of a class whose payload is a shared handle of one concrete pass
// behind `Interface`: an instance becomes a step sharing that pass, and a
// step holding a pass of exactly that type a new instance of Cls.
template <class Cls, class Interface>
struct SharedPassForm {
  using PassT = typename Cls::payload_type::element_type;

  static PyResult<pipeline::PlanStep> into_step(PyObject* obj) {
    if (!Cls::built(obj)) return not_initialized(obj);
    return pipeline::PlanStep(std::shared_ptr<const Interface>(Cls::payload(obj)));
  }
  static std::optional<Result<PyRef>> from_step(const pipeline::PlanStep& step) {
    const auto* handle = std::get_if<std::shared_ptr<const Interface>>(&step.handle);
    if (handle == nullptr) return std::nullopt;
    auto pass = std::dynamic_pointer_cast<const PassT>(*handle);
    if (!pass) return std::nullopt;
    auto made = Cls::create(std::move(pass));
    if (!made) return Result<PyRef>(pyerr_to_core_error(std::move(made).error()));
    return Result<PyRef>(std::move(*made));
  }
  static bool register_as() {
    return register_class_form({&Cls::type, &into_step}) && register_step_maker(&from_step);
  }
};

PyPass recognize_pass(PyObject* obj);

// The current steps of a PyPipeline instance (copied, passes shared); the
// type mismatch naming "PyPipeline" otherwise, and the copy's error.
PyResult<pipeline::Steps> pipeline_steps(PyObject* obj);

// A sequence other than str, element by element.
PyResult<std::vector<PyPass>> extract_pass_list(PyObject* obj);

// One pass object; Other is refused with into_step's TypeError, before any
// hook of the object runs.
PyResult<PyPass> extract_pass(PyObject* obj);
template <>
struct FromPy<PyPass> {
  static PyResult<PyPass> convert(PyObject* obj) { return extract_pass(obj); }
};

// Other: TypeError "Invalid pass object of type '{module}.{name}'. Expected
// \nPass/AnalysisPass/TransformationPass/ControlFlowPass.". A hook of a
// Python-defined pass that fails (or answers the wrong type) raises the
// exception of its core error, the hook's exception as `__cause__`; a hook
// that the stack limit refuses to call raises that refusal as it is
// (hook_stack.hpp).
PyResult<pipeline::PlanStep> into_step(PyPass pass);
// into_step of each pass in order; the first failure ends it.
PyResult<pipeline::Steps> into_steps(std::vector<PyPass> passes);

// Built-in passes and pipelines become new objects (a pipeline a PyPipeline
// with a copy of its name and steps, passes shared); adapters give back their
// own object. A pass without a Python form: Internal "cannot convert {kind}
// pass '{name}' to a python pass.".
Result<PyRef> step_to_python(const pipeline::PlanStep& step);
Result<std::vector<PyRef>> steps_to_python(std::span<const pipeline::PlanStep> steps);

// Steps that sit one level below a manager's own (a pipeline's steps, a
// branch) and would nest deeper than a run takes, through pipelines and
// branches: the run's PyTransformError "transformation error: pipelines and
// if-else passes nest deeper than 99 levels", without a record.
PyResult<Unit> nesting_allowed(std::span<const pipeline::PlanStep> steps);

// A Python exception turned into the core error and back: the exception of
// Internal with the original exception as `__cause__`.
PyErr python_cause_error(PyErr err);

}  // namespace ov::py
