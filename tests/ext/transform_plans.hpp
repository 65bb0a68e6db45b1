// Plans of passes handed over from Python, run by the framework's run loop
// directly, for the tests of pass objects before a pass manager exists.
#pragma once

#include <string>

#include "python/bind/bind.hpp"

namespace ov::py::testing {

// (transformed PyModel, encoded record); a failure raises the exception of
// the run's core error.
PyResult<PyRef> run_plan(PyObject* passes, PyObject* model);
// Maps a solution back through an encoded record.
PyResult<PyRef> record_backward(Bytes record, PyObject* solution);
// A PyTransformationRecord holding copies of the given entry objects.
PyResult<PyRef> record_of(PyObject* entries);
// A PyErasedArtifact holding the tag and data.
PyResult<PyRef> erased_artifact(std::string tag, Bytes data);
// step_to_python of the step made from one pass object.
PyResult<PyRef> step_round_trip(PyObject* pass);
// The text of each step made from a list of passes.
PyResult<std::vector<std::string>> step_texts(PyObject* passes);

}  // namespace ov::py::testing
