// Pass objects and records handled below the Python classes, for the tests
// of conversions no class exposes on its own.
#pragma once

#include <string>

#include "python/bind/bind.hpp"

namespace ov::py::testing {

// A PyTransformationRecord holding copies of the given entry objects.
PyResult<PyRef> record_of(PyObject* entries);
// A PyErasedArtifact holding the tag and data.
PyResult<PyRef> erased_artifact(std::string tag, Bytes data);
// step_to_python of the step made from one pass object.
PyResult<PyRef> step_round_trip(PyObject* pass);
// The text of each step made from a list of passes.
PyResult<std::vector<std::string>> step_texts(PyObject* passes);

}  // namespace ov::py::testing
