// The classes whose capsule form is not one object capsule: PyModel (the
// tuple (metadata capsule, model capsule)), PyVariable (the tuple (index,
// environment capsule)), PyModelSpecs (a capsule holding a copy of the
// value) and PyUnbounded (a plain str). Tuple arguments are checked whole
// (type, length, item types, index width) before any name is looked at, and
// no reference is taken unless every name passes.
#include <cstdint>
#include <string>
#include <utility>

#include "python/bounds/py_bounds.hpp"
#include "python/ffi/capsules.hpp"
#include "python/model/py_model.hpp"
#include "python/model/py_model_specs.hpp"
#include "python/pipeline/analysis_results.hpp"
#include "python/utilities/enum_class.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

namespace {

// The two items of a tuple (or tuple subclass) of exactly two.
PyResult<std::pair<PyObject*, PyObject*>> two_items(PyObject* obj) {
  if (!PyTuple_Check(obj)) return not_an_instance(obj, "tuple");
  const Py_ssize_t size = PyTuple_GET_SIZE(obj);
  if (size != 2) return value_error("expected tuple of length 2, but got tuple of length " + std::to_string(size));
  return std::pair{PyTuple_GET_ITEM(obj, 0), PyTuple_GET_ITEM(obj, 1)};
}

PyStatus exact_capsule(PyObject* obj) {
  OV_TRY(FromPy<Capsule>::convert(obj));
  return Unit{};
}

PyResult<PyRef> pair(PyRef first, PyRef second) {
  PyObject* tuple = PyTuple_New(2);
  if (tuple == nullptr) return PyErr::fetch();
  PyTuple_SET_ITEM(tuple, 0, first.release());
  PyTuple_SET_ITEM(tuple, 1, second.release());
  return PyRef::steal(tuple);
}

}  // namespace

// (metadata capsule, model capsule)
struct ModelCapsules {
  PyObject* metadata;
  PyObject* model;
};

template <>
struct FromPy<ModelCapsules> {
  static PyResult<ModelCapsules> convert(PyObject* obj) {
    OV_ASSIGN(auto items, two_items(obj));
    for (PyObject* item : {items.first, items.second}) {
      OV_TRY(exact_capsule(item));
    }
    return ModelCapsules{items.first, items.second};
  }
};

// (index, environment capsule)
struct VariableCapsules {
  std::uint32_t index;
  PyObject* environment;
};

template <>
struct FromPy<VariableCapsules> {
  static PyResult<VariableCapsules> convert(PyObject* obj) {
    OV_ASSIGN(auto items, two_items(obj));
    OV_ASSIGN(auto index, FromPy<std::uint32_t>::convert(items.first));
    OV_TRY(exact_capsule(items.second));
    return VariableCapsules{index, items.second};
  }
};

namespace {

PyResult<PyRef> model_to_capsule(const ModelHandles& handles) {
  OV_ASSIGN(auto model, make_capsule(handles.model, CapsuleKind::Model));
  // On failure the model capsule goes with `model`, giving its reference back.
  OV_ASSIGN(auto metadata, make_capsule(handles.metadata, CapsuleKind::ModelMetadata));
  return pair(std::move(metadata), std::move(model));
}

PyResult<PyRef> model_from_capsule(ModelCapsules capsules) {
  OV_ASSIGN(auto model, holder_of<SharedModel>(capsules.model, CapsuleKind::Model));
  OV_ASSIGN(auto metadata, holder_of<SharedMetadata>(capsules.metadata, CapsuleKind::ModelMetadata));
  return new_py_model(PyModel::type(), ModelHandles(model->handle, metadata->handle));
}

PyResult<PyRef> variable_to_capsule(const core::VarRef& var) {
  PyRef index = PyRef::steal(PyLong_FromUnsignedLong(var.index()));
  if (!index) return PyErr::fetch();
  OV_ASSIGN(auto env, make_capsule(var.env(), CapsuleKind::VariableEnvironment));
  return pair(std::move(index), std::move(env));
}

// The index is not checked against the environment: a missing variable shows
// when the object is used.
PyResult<PyRef> variable_from_capsule(VariableCapsules capsules) {
  OV_ASSIGN(auto env,
            take_handle<core::SharedEnvironment>(capsules.environment, CapsuleKind::VariableEnvironment));
  return PyVariable::create(core::VarRef(std::move(env), capsules.index));
}

PyResult<PyRef> specs_to_capsule(const core::ModelSpecs& specs) {
  return make_capsule(specs, CapsuleKind::ModelSpecs);
}

PyResult<PyRef> specs_from_capsule(Capsule capsule) {
  OV_ASSIGN(auto specs, take_handle<core::ModelSpecs>(capsule.obj, CapsuleKind::ModelSpecs));
  return new_py_model_specs(specs);
}

const char* unbounded_to_capsule(const UnboundedMarker&) { return OV_TEXT_UNBOUNDED; }

// A new instance each call, made without running the refusing constructor.
PyResult<PyRef> unbounded_from_capsule(Str capsule) {
  if (capsule.text == OV_TEXT_UNBOUNDED) return PyUnbounded::create(UnboundedMarker{});
  return unknown_capsule_text("unbounded", capsule.text);
}

const Items<PyModel> kModelCapsule{
    Members<PyModel>::method<"_to_capsule()", &model_to_capsule>(),
    Members<PyModel>::static_method<"_from_capsule(capsule)", &model_from_capsule>(),
};
const Items<PyVariable> kVariableCapsule{
    Members<PyVariable>::method<"_to_capsule()", &variable_to_capsule>(),
    Members<PyVariable>::static_method<"_from_capsule(capsule)", &variable_from_capsule>(),
};
const Items<PyModelSpecs> kSpecsCapsule{
    Members<PyModelSpecs>::method<"_to_capsule()", &specs_to_capsule>(),
    Members<PyModelSpecs>::static_method<"_from_capsule(capsule)", &specs_from_capsule>(),
};
const Items<PyUnbounded> kUnboundedCapsule{
    Members<PyUnbounded>::method<"_to_capsule()", &unbounded_to_capsule>(),
    Members<PyUnbounded>::static_method<"_from_capsule(capsule)", &unbounded_from_capsule>(),
};

}  // namespace
}  // namespace ov::py
