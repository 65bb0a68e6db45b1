// The entries of a transformation record as Python objects: PyPassEntry,
// with one variant class per kind (PyPassEntry.Transform, ...), and the
// erased artifact of a transformation entry, PyErasedArtifact. Every object
// holds its own copy: constructors copy their arguments, attributes hand
// out copies, and nothing ever changes a value once held.
#pragma once

#include "pipeline/record.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

struct PyPassEntry : Class<PyPassEntry, pipeline::PassEntry> {
  static constexpr ClassInfo info{.name = "PyPassEntry", .subclassable = true, .registered = true};
};

struct PyErasedArtifact : Class<PyErasedArtifact, pipeline::ErasedArtifact> {
  static constexpr ClassInfo info{.name = "PyErasedArtifact"};
};

// A new object of the variant class of the entry's kind, holding it.
PyResult<PyRef> entry_object(pipeline::PassEntry entry);

// Arguments taken by copy, under the object's shared borrow; a wrong class is
// the type mismatch naming the class.
struct ArtifactArg {
  pipeline::ErasedArtifact value;
};
template <>
struct FromPy<ArtifactArg> {
  static PyResult<ArtifactArg> convert(PyObject* obj);
};

}  // namespace ov::py
