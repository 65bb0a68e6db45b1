/*
 * Binds PyPipeline, a named list of plan steps built from Python pass objects. It also registers
 * the pipeline as a pass form, so a pipeline object can be given wherever passes are taken:
 * copy_of reads its steps out and object_of wraps a pipeline back into a new object. The
 * constructor and `add` convert passes and then check, through nesting_allowed, that the new steps
 * may be nested. `requires`, `provides` and `invalidates` gather keys across every step.
 */
#include "python/pipeline/pipeline.hpp"

#include <string>
#include <utility>
#include <vector>

#include "pipeline/manager.hpp"
#include "pipeline/plan_tree.hpp"
#include "python/pipeline/py_pass.hpp"

namespace ov::py {

namespace {

// A sequence of pass objects, recognised but not yet converted.
struct PassList {
  std::vector<PyPass> passes;
};

}  // namespace

// An element no form takes fails the argument before anything is converted.
// A pipeline that cannot be read now (it is being edited, perhaps by this
// very call) is such an element.
template <>
struct FromPy<PassList> {
  static PyResult<PassList> convert(PyObject* obj) {
    OV_ASSIGN(auto passes, extract_pass_list(obj));
    for (PyPass& pass : passes) {
      // into_step is called here only for the error it gives on this element; the whole list is
      // then rejected before any element is converted.
      if (pass.form == PassForm::Other) return into_step(std::move(pass)).error();
    }
    return PassList{std::move(passes)};
  }
};

namespace {

using pipeline::Pipeline;

PyResult<Pipeline> new_pipeline(std::string name, PassList list) {
  OV_ASSIGN(auto steps, into_steps(std::move(list.passes)));
  // Checked after conversion; on failure, every step already converted is dropped with the error.
  OV_TRY(nesting_allowed(steps));
  return Pipeline{std::move(name), std::move(steps)};
}

std::string name(const Pipeline& p) { return p.name; }

// Runs one collector over all steps into a SortedKeys, and returns the keys in that set's
// iteration order, so a key named by several steps appears once.
std::vector<std::string> keys_of(void (*collect)(std::span<const pipeline::PlanStep>, pipeline::SortedKeys&),
                                 const Pipeline& p) {
  pipeline::SortedKeys keys;
  collect(p.steps, keys);
  return {keys.begin(), keys.end()};
}
std::vector<std::string> requires_keys(const Pipeline& p) { return keys_of(&pipeline::collect_requires, p); }
std::vector<std::string> provides(const Pipeline& p) { return keys_of(&pipeline::collect_provides, p); }
std::vector<std::string> invalidates(const Pipeline& p) { return keys_of(&pipeline::collect_invalidates, p); }

PyResult<Unit> add(Pipeline& p, PyPass pass) {
  OV_ASSIGN(auto step, into_step(std::move(pass)));
  // Only the new step is checked, as a one-element span; the pipeline changes only once both
  // conversion and check succeed.
  OV_TRY(nesting_allowed({&step, 1}));
  p.steps.push_back(std::move(step));
  return Unit{};
}

void clear(Pipeline& p) {
  // Released after the list is empty: a pass's last reference may run Python
  // code that looks at this pipeline.
  pipeline::Steps released = std::exchange(p.steps, {});
}

Result<std::vector<PyRef>> passes(const Pipeline& p) { return steps_to_python(p.steps); }

std::string text(const Pipeline& p) { return pipeline::render_pipeline(p); }

// An object whose construction never completed is refused, as is one borrowed exclusively;
// otherwise its Pipeline is copied out while the shared borrow is held.
PyResult<Pipeline> copy_of(PyObject* obj) {
  if (!PyPipeline::built(obj)) return not_initialized(obj);
  BorrowGuard<Borrow::Shared> guard;
  if (!BorrowGuard<Borrow::Shared>::take(PyPipeline::borrow_flag(obj), guard)) {
    return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  }
  return PyPipeline::payload(obj);
}

Result<PyRef> object_of(const Pipeline& p) {
  auto made = PyPipeline::create(p);
  // A Python failure to create the object is turned into the framework's own error type.
  if (!made) return pyerr_to_core_error(std::move(made).error());
  return std::move(*made);
}

// Runs at static initialisation; the stored flag exists only so that the registration call is
// made.
const bool kRecognized = register_pipeline_form({&PyPipeline::type, &copy_of, &object_of});

using M = Members<PyPipeline>;
const Items<PyPipeline> kItems{
    M::constructor<"__new__(name, steps)", &new_pipeline>(),
    M::method<"name()", &name>("Return the configured name."),
    M::method<"requires()", &requires_keys>("Return the analyses required by the pipeline."),
    M::method<"provides()", &provides>("Return the analyses produced by the pipeline."),
    M::method<"invalidates()", &invalidates>("Return the analyses invalidated by the pipeline."),
    M::method<"add(pass)", &add>("Append one pass to the end of the pipeline."),
    M::method<"clear()", &clear>("Remove all steps from the pipeline."),
    M::method<"passes()", &passes>("Materialize the stored steps back into Python wrapper objects."),
    M::unary<Py_tp_str, &text>(),
    M::unary<Py_tp_repr, &text>(),
};

}  // namespace
}  // namespace ov::py
