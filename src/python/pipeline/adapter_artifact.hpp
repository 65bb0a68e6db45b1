// The artifacts of passes written in Python: encoding the object `_forward`
// returned into the PTA1 blob that names its class and the pass class, and
// the backward function under the two adapter ids that calls the pass
// class's `_backward`.
#pragma once

#include <string>

#include "pipeline/errors.hpp"
#include "pipeline/record.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

// The pass class (module, qualified name) and the artifact object.
struct PyAdapterArtifact {
  std::string pass_module;
  std::string pass_qualname;
  PyRef artifact;
};

// The pass class a blob names and the artifact its artifact class rebuilt.
struct RestoredAdapter {
  PyRef pass_class;
  PyAdapterArtifact artifact;
};

// In this order: reads the whole blob; imports the pass class and requires
// it to be a proper subclass of PyTransformationPass or PyCompositePass
// (TranspilerError::not_a_pass_class otherwise); only then imports the
// artifact class's module and checks that class (restore_adapter_artifact)
// before its `deserialize` runs. Needs the interpreter lock.
pipeline::TResult<RestoredAdapter> restore_checked_adapter(const pipeline::ErasedArtifact& erased);

// Reads the artifact's class names, calls its `serialize()` (bytes only) and
// writes the blob. Python failures are External around pyerr_to_core_error.
pipeline::TResult<pipeline::ErasedArtifact> encode_adapter_artifact(PyAdapterArtifact artifact);

// `__class__` of `obj`, then its `__module__` and `__qualname__` as texts.
PyResult<std::pair<std::string, std::string>> class_names_of(PyObject* obj);

// Registers the backward function under both adapter ids.
void register_adapter_backwards();

}  // namespace ov::py
