// Making and taking the module's capsules.
//
// An object capsule's pointer is a CapsuleHolder<Handle>; its name is the
// interned full name of its kind; it has no context. The destructor reads the
// name back from the capsule (no name table), so it serves capsules whichever
// module named them. Taking a handle checks the name as text through the
// interpreter (a wrong name is the interpreter's own ValueError, unchanged)
// and trusts the pointer behind a correct one.
//
// No reader-writer lock of a shared value is taken here: only the counts
// change, and they are atomic.
#pragma once

#include <utility>

#include "python/bind/bind.hpp"
#include "python/ffi/capsule_name.hpp"
#include "python/ffi/holder.hpp"

namespace ov::py {

// An argument that must be exactly the interpreter's capsule type; else the
// type error naming "PyCapsule".
struct Capsule {
  PyObject* obj;
};

template <>
struct FromPy<Capsule> {
  static PyResult<Capsule> convert(PyObject* obj) {
    if (!PyCapsule_CheckExact(obj)) return not_an_instance(obj, "PyCapsule");
    return Capsule{obj};
  }
};

namespace detail {
template <class Handle>
void release_holder(PyObject* capsule) {
  release_layer([capsule] {
    void* pointer = PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule));
    if (pointer == nullptr) {
      PyErr_WriteUnraisable(capsule);
      return;
    }
    delete static_cast<CapsuleHolder<Handle>*>(pointer);
  });
}
}  // namespace detail

// A new capsule of `kind` owning `handle`. When the interpreter cannot make
// it, the handle is given back and its error returned.
template <class Handle>
PyResult<PyRef> make_capsule(Handle handle, CapsuleKind kind) {
  const char* name = capsule_name(kind);
  auto* holder = new CapsuleHolder<Handle>{std::move(handle)};
  PyObject* capsule = PyCapsule_New(holder, name, &detail::release_holder<Handle>);
  if (capsule == nullptr) {
    delete holder;
    return PyErr::fetch();
  }
  return PyRef::steal(capsule);
}

// The holder behind a capsule named for `kind`, or the interpreter's error.
template <class Handle>
PyResult<CapsuleHolder<Handle>*> holder_of(PyObject* capsule, CapsuleKind kind) {
  void* pointer = PyCapsule_GetPointer(capsule, capsule_name(kind));
  if (pointer == nullptr) return PyErr::fetch();
  return static_cast<CapsuleHolder<Handle>*>(pointer);
}

// One more reference to the value behind a capsule named for `kind`.
template <class Handle>
PyResult<Handle> take_handle(PyObject* capsule, CapsuleKind kind) {
  OV_ASSIGN(auto holder, holder_of<Handle>(capsule, kind));
  return holder->handle;
}

}  // namespace ov::py
