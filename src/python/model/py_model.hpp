// PyModel: a shared model and the shared metadata map attached to it.
// PyModelMetadata: the Python face of such a map.
//
// Promises:
//  - A model taken as an argument of another operation is a copy (sharing
//    the environment) with a new, empty metadata map; only the object's own
//    methods and its live views (`objective`, `constraints`) work on the model
//    it holds.
//  - Arguments are converted (Python code may run) before any lock; operands
//    that may designate this very model are copied under their own read lock,
//    released before the model's write lock is taken. Result objects are made
//    after the locks are released.
//  - The metadata map holds Python objects; no Python code (str(), a replaced
//    value's finaliser) runs while its lock is held.
#pragma once

#include <string>
#include <utility>

#include "core/model.hpp"
#include "python/bind/bind.hpp"
#include "python/expression/py_expression.hpp"
#include "python/model/model_handles.hpp"
#include "python/utilities/shared_value.hpp"
#include "util/index_map.hpp"

namespace ov::py {

// The collector's view of a metadata map: its values when the handle is the
// map's only one and its lock is free; clearing empties such a map.
int traverse_metadata(const SharedMetadata& map, visitproc visit, void* arg);
void clear_metadata(const SharedMetadata& map);

struct PyModel : Class<PyModel, ModelHandles> {
  static constexpr ClassInfo info{
      .name = "PyModel", .doc = "PyModel(name, sense, env)\n--\n\n", .subclassable = true, .registered = true};
  static int traverse_payload(const ModelHandles& h, visitproc visit, void* arg) {
    return traverse_metadata(h.metadata, visit, arg);
  }
  static void clear_payload(ModelHandles& h) { clear_metadata(h.metadata); }
};

struct PyModelMetadata : Class<PyModelMetadata, SharedMetadata> {
  static constexpr ClassInfo info{.name = "PyModelMetadata",
                                  .doc = "PyModelMetadata()\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
  static int traverse_payload(const SharedMetadata& map, visitproc visit, void* arg) {
    return traverse_metadata(map, visit, arg);
  }
  static void clear_payload(SharedMetadata& map) { clear_metadata(map); }
};

// A new, empty metadata map.
SharedMetadata new_model_metadata();
// A copy of name, sense, objective and constraints sharing the environment.
core::Model clone_model(const core::Model& model);
// The model in a new shared value, with a new, empty metadata map.
ModelHandles share_model(core::Model model);
// clone_model under the read lock, shared anew with a new, empty map.
ModelHandles clone_shared_model(const SharedModel& model);
// A new object of `type` (PyModel or a subclass) holding both handles;
// MemoryError when it cannot be allocated.
PyResult<PyRef> new_py_model(PyTypeObject* type, ModelHandles handles);

// A model argument: a copy of the model of a PyModel that admits a shared
// borrow (or of the one in an object's `_m`, one level only) with a new,
// empty metadata map; TypeError "Expected (Py)Model" otherwise.
struct ModelArgument {
  ModelHandles handles;
};
template <>
struct FromPy<ModelArgument> {
  static PyResult<ModelArgument> convert(PyObject* obj);
};

// An instance of PyModel or a subclass, else the type mismatch naming
// "PyModel" (no `_m` lookup).
PyResult<PyObject*> downcast_model(PyObject* obj);

// A model argument that must be a PyModel (or a subclass; no `_m` lookup):
// a copy of its model, taken under a shared borrow and the model's read lock.
// The type mismatch of downcast_model, RuntimeError when it cannot be borrowed.
struct ModelCopy {
  core::Model model;
};
template <>
struct FromPy<ModelCopy> {
  static PyResult<ModelCopy> convert(PyObject* obj);
};

// The `_metadata` value: an instance of PyModelMetadata (no attribute
// lookup) gives a new handle to its map.
template <>
struct FromPy<SharedMetadata> {
  static PyResult<SharedMetadata> convert(PyObject* obj);
};

// Results: a new PyModel of exactly that class.
template <>
struct ToPy<ModelHandles> {
  static PyObject* convert(ModelHandles&& handles);
};

}  // namespace ov::py
