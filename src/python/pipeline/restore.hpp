// Reading artifacts of passes written in Python back into Python objects.
#pragma once

#include <optional>
#include <string_view>

#include "passes/adapter_blob.hpp"
#include "pipeline/errors.hpp"
#include "python/bind/bind.hpp"
#include "python/pipeline/adapter_artifact.hpp"

namespace ov::py {

// `import name`; the interpreter's error when it fails.
PyResult<PyRef> import_module(std::string_view name);

// `import module`, then the qualified name looked up as one attribute of it;
// the interpreter's error when either fails.
PyResult<PyRef> class_named(passes::PythonClassName name);

// Imports the artifact class's module and looks the class up; calls its
// `deserialize(payload)` only when it is a class written in Python whose
// `deserialize` comes from a class written in Python (classes of extension
// modules, this one included, are refused with External(Internal "artifact
// names no artifact class: {module}.{qualname}")). A Python failure is
// External around pyerr_to_core_error.
pipeline::TResult<PyRef> restore_adapter_artifact(const passes::AdapterBlob& blob);

// How the built-in passes (a layer above this one) restore their own
// artifacts: nullopt when the tag is none of theirs. The module sets it once
// while it loads, before any artifact can be restored.
using BuiltinArtifactRestore = std::optional<PyResult<PyRef>> (*)(const pipeline::ErasedArtifact&);
void set_builtin_artifact_restore(BuiltinArtifactRestore restore);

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
