// Reading artifacts of passes written in Python back into Python objects.
#pragma once

#include <string_view>

#include "python/bind/bind.hpp"
#include "python/transform/adapter_artifact.hpp"
#include "transform/adapter_blob.hpp"
#include "transpiler/errors.hpp"

namespace ov::py {

// `import name`; the interpreter's error when it fails.
PyResult<PyRef> import_module(std::string_view name);

// Imports the artifact class's module, looks the qualified name up as one
// attribute and calls its `deserialize(payload)`. A Python failure is
// External around pyerr_to_core_error.
transpiler::TResult<PyRef> restore_adapter_artifact(const transform::AdapterBlob& blob);

// A restored artifact of a pass written in Python: opaque to Python code.
struct PyTransformationPassAdapterArtifact : Class<PyTransformationPassAdapterArtifact, PyAdapterArtifact> {
  static constexpr ClassInfo info{.name = "PyTransformationPassAdapterArtifact"};
  static int traverse_payload(const PyAdapterArtifact& a, visitproc visit, void* arg) {
    Py_VISIT(a.artifact.get());
    return 0;
  }
  static void clear_payload(PyAdapterArtifact& a) { a.artifact = PyRef::none(); }
};

}  // namespace ov::py
