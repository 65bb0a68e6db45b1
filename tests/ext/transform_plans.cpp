/*
 * Test helpers that take Python pass objects, turn them into transpiler plan steps and exercise
 * those steps. They run a plan on a clone of a model and return the new model with an encoded
 * record. They also map a solution back through a decoded record, round-trip one pass to a step
 * and back, format step texts, and build record and erased-artifact objects from Python values.
 * steps_of is the shared way in from a Python pass list. Every failure comes back as the PyResult
 * error, never as a partly built value.
 */
#include "transform_plans.hpp"

#include "python/model/py_model.hpp"
#include "python/sol/py_solution.hpp"
#include "python/transform/py_pass.hpp"
#include "python/transform/transpiler_errors.hpp"
#include "python/utilities/encode_args.hpp"
#include "python/transform/entry.hpp"
#include "python/transform/record.hpp"
#include "serializer/record_message.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/plan_tree.hpp"
#include "transpiler/registry.hpp"

namespace ov::py::testing {

namespace {

// The whole list is extracted first, and then each pass is converted in order. The first pass that
// cannot become a step returns its error, and the steps built so far are dropped.
PyResult<transpiler::Steps> steps_of(PyObject* passes) {
  auto list = extract_pass_list(passes);
  if (!list) return std::move(list).error();
  transpiler::Steps steps;
  for (PyPass& pass : *list) {
    // Each pass is moved out of the extracted list, which is not used again after the loop.
    auto step = into_step(std::move(pass));
    if (!step) return std::move(step).error();
    steps.push_back(std::move(*step));
  }
  return steps;
}

PyResult<PyRef> bytes_of(const ser::Bytes& b) {
  PyRef out = PyRef::steal(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(b.data()), static_cast<Py_ssize_t>(b.size())));
  if (!out) return PyErr::fetch();
  return out;
}

// Five kinds are formatted with their pass's fmt(). Pipeline leaves the switch and is shown by its
// name, as is any kind value the switch does not list.
std::string text_of(const transpiler::PlanStep& step) {
  using transpiler::StepKind;
  switch (step.kind()) {
    case StepKind::Transformation: return step.get<transpiler::TransformationPass>().fmt();
    case StepKind::Analysis: return step.get<transpiler::AnalysisPass>().fmt();
    case StepKind::MetaAnalysis: return step.get<transpiler::MetaAnalysisPass>().fmt();
    case StepKind::ControlFlow: return step.get<transpiler::ControlFlowPass>().fmt();
    case StepKind::Composite: return step.get<transpiler::CompositePass>().fmt();
    case StepKind::Pipeline: break;
  }
  return step.get<transpiler::Pipeline>().name;
}

}  // namespace

PyResult<PyRef> run_plan(PyObject* passes, PyObject* model) {
  auto steps = steps_of(passes);
  if (!steps) return std::move(steps).error();
  auto checked = downcast_model(model);
  if (!checked) return std::move(checked).error();
  // The model is cloned inside the read accessor, so the passes change only `work` and the
  // caller's PyModel stays as it was.
  core::Model work = PyModel::payload(model).model.read([](const core::Model& m) { return clone_model(m); });
  transpiler::AnalysisCache cache;
  transpiler::TransformationRecord record;
  // On failure, the record collected so far is attached to the error, so the raised exception
  // carries the passes that did run.
  if (auto failure = transpiler::PassManager::run_steps(*steps, cache, work, record)) {
    failure->record = std::move(record);
    return run_error_to_pyerr(transpiler::transpiler_error_into_core_error_with_record(std::move(*failure)));
  }
  // Encoding happens before the model object is made, so an encoding failure creates no PyModel.
  auto encoded = ser::encode_record_blob(record, true, 3);
  if (!encoded.ok()) return error_to_pyerr(std::move(encoded).error());
  auto model_obj = new_py_model(PyModel::type(), share_model(std::move(work)));
  if (!model_obj) return std::move(model_obj).error();
  auto blob = bytes_of(encoded.value());
  if (!blob) return std::move(blob).error();
  // PyTuple_Pack takes its own references to both items, so model_obj and blob can still release
  // theirs.
  PyObject* tuple = PyTuple_Pack(2, model_obj->get(), blob->get());
  if (tuple == nullptr) return PyErr::fetch();
  return PyRef::steal(tuple);
}

PyResult<PyRef> record_backward(Bytes record, PyObject* solution) {
  auto decoded = ser::decode_record_blob(byte_view(record));
  // Any decoding failure becomes the same ValueError, and the decoder's own error is not passed
  // on.
  if (!decoded.ok()) return value_error("bad record");
  auto shared = extract_solution(solution);
  if (!shared) return std::move(shared).error();
  // The solution is copied out under the read accessor, so record_backward consumes the copy and
  // the caller's solution is untouched.
  core::Solution copy = shared->read([](const core::Solution& s) { return s; });
  auto mapped = or_raise(transpiler::record_backward(decoded.value(), std::move(copy)));
  if (!mapped) return std::move(mapped).error();
  return new_py_solution(std::move(*mapped));
}

// Converts one pass to a step and back to a Python object, so a test can compare the result with
// the pass it started from.
PyResult<PyRef> step_round_trip(PyObject* pass) {
  auto step = into_step(recognize_pass(pass));
  if (!step) return std::move(step).error();
  auto back = step_to_python(*step);
  if (!back.ok()) return error_to_pyerr(std::move(back).error());
  return std::move(back).value();
}

PyResult<std::vector<std::string>> step_texts(PyObject* passes) {
  auto steps = steps_of(passes);
  if (!steps) return std::move(steps).error();
  std::vector<std::string> out;
  for (const auto& step : *steps) out.push_back(text_of(step));
  return out;
}

PyResult<PyRef> record_of(PyObject* entries) {
  // Accepts any sequence, such as a list or tuple. Anything else raises with the given message.
  PyRef seq = PyRef::steal(PySequence_Fast(entries, "entries must be a sequence"));
  if (!seq) return PyErr::fetch();
  transpiler::TransformationRecord record;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(seq.get()); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(seq.get(), i);
    // The first item that is not a PyPassEntry stops the loop with an error, and no record object
    // is created.
    if (!PyPassEntry::check(item)) return not_an_instance(item, "PyPassEntry");
    record.entries.push_back(PyPassEntry::payload(item));
  }
  return PyTransformationRecord::create(std::move(record));
}

PyResult<PyRef> erased_artifact(std::string tag, Bytes data) {
  // The data is viewed as unsigned bytes and copied into the artifact's own vector on the next
  // line.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data.data());
  return PyErasedArtifact::create({std::move(tag), std::vector<std::uint8_t>(bytes, bytes + data.data.size())});
}

}  // namespace ov::py::testing
