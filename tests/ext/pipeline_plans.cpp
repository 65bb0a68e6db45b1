/*
 * Builds pipeline values from Python objects and hands them back, for tests: a pass turned into a
 * step and converted to Python again, the text of each step in a pass list, a transformation
 * record made from pass entries, and an erased artifact made from a tag and bytes. Each helper
 * returns the error of the first stage that fails rather than going on.
 */
#include "pipeline_plans.hpp"

#include "python/pipeline/py_pass.hpp"
#include "python/utilities/encode_args.hpp"
#include "python/pipeline/entry.hpp"
#include "python/pipeline/record.hpp"
#include "pipeline/plan_tree.hpp"

namespace ov::py::testing {

namespace {

// Two stages, each able to fail: the object must first read as a list of passes, and only then is
// each pass turned into a step.
PyResult<pipeline::Steps> steps_of(PyObject* passes) {
  auto list = extract_pass_list(passes);
  if (!list) return std::move(list).error();
  return into_steps(std::move(*list));
}

}  // namespace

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
  for (const auto& step : *steps) {
    // A nested pipeline step is listed by its name, and every other step kind by the text that
    // step_text gives it.
    out.push_back(step.kind() == pipeline::StepKind::Pipeline ? step.get<pipeline::Pipeline>().name
                                                                 : pipeline::step_text(step));
  }
  return out;
}

PyResult<PyRef> record_of(PyObject* entries) {
  PyRef seq = PyRef::steal(PySequence_Fast(entries, "entries must be a sequence"));
  if (!seq) return PyErr::fetch();
  pipeline::TransformationRecord record;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(seq.get()); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(seq.get(), i);
    // The first item that is not a PyPassEntry ends the call with an error naming it, and the
    // entries gathered so far are dropped with the local record.
    if (!PyPassEntry::check(item)) return not_an_instance(item, "PyPassEntry");
    record.entries.push_back(PyPassEntry::payload(item));
  }
  return PyTransformationRecord::create(std::move(record));
}

PyResult<PyRef> erased_artifact(std::string tag, Bytes data) {
  // The range constructor copies the bytes into the artifact's own vector.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data.data());
  return PyErasedArtifact::create({std::move(tag), std::vector<std::uint8_t>(bytes, bytes + data.data.size())});
}

}  // namespace ov::py::testing
