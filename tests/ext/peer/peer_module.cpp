// `_ov_peer`: another native module built on the same core. It knows `_ov`
// only through the public capsule header and the core's headers: it takes
// handles over from capsules, reads and changes values through them, keeps
// them, and hands new capsules of its own back. Built for the tests only.
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "core/constraint.hpp"
#include "core/environment.hpp"
#include "core/model.hpp"
#include "python/ffi/holder.hpp"
#include "python/ffi/ov_capsule.h"
#include "python/model/model_handles.hpp"

namespace {

using ov::core::SharedEnvironment;
using ov::py::CapsuleHolder;
using ov::py::SharedMetadata;
using ov::py::SharedModel;

constexpr const char* kEnvironment = OV_CAPSULE_PREFIX OV_CAPSULE_ENVIRONMENT;
constexpr const char* kVariableEnvironment = OV_CAPSULE_PREFIX OV_CAPSULE_VARIABLE_ENVIRONMENT;
constexpr const char* kModel = OV_CAPSULE_PREFIX OV_CAPSULE_MODEL;
constexpr const char* kMetadata = OV_CAPSULE_PREFIX OV_CAPSULE_MODEL_METADATA;

template <class Handle>
void drop_holder(PyObject* capsule) {
  delete static_cast<CapsuleHolder<Handle>*>(PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule)));
}

// A copy of the handle behind a capsule named `name` (null on a wrong name).
template <class Handle>
std::optional<Handle> take(PyObject* capsule, const char* name) {
  void* pointer = PyCapsule_GetPointer(capsule, name);
  if (pointer == nullptr) return std::nullopt;
  return static_cast<CapsuleHolder<Handle>*>(pointer)->handle;
}

template <class Handle>
PyObject* give(Handle handle, const char* name) {
  auto* holder = new CapsuleHolder<Handle>{std::move(handle)};
  PyObject* capsule = PyCapsule_New(holder, name, &drop_holder<Handle>);
  if (capsule == nullptr) delete holder;
  return capsule;
}

struct TakenModel {
  SharedMetadata metadata;
  SharedModel model;
};

// The (metadata capsule, model capsule) tuple of a PyModel.
std::optional<TakenModel> take_model(PyObject* tuple) {
  if (!PyTuple_Check(tuple) || PyTuple_GET_SIZE(tuple) != 2) {
    PyErr_SetString(PyExc_TypeError, "expected the capsule tuple of a model");
    return std::nullopt;
  }
  auto model = take<SharedModel>(PyTuple_GET_ITEM(tuple, 1), kModel);
  if (!model) return std::nullopt;
  auto metadata = take<SharedMetadata>(PyTuple_GET_ITEM(tuple, 0), kMetadata);
  if (!metadata) return std::nullopt;
  return TakenModel{std::move(*metadata), std::move(*model)};
}

PyObject* num_variables(PyObject*, PyObject* capsule) {
  auto env = take<SharedEnvironment>(capsule, kEnvironment);
  if (!env) return nullptr;
  return PyLong_FromSize_t(env->num_variables());
}

PyObject* model_name(PyObject*, PyObject* tuple) {
  auto taken = take_model(tuple);
  if (!taken) return nullptr;
  const std::string name = taken->model.read([](const ov::core::Model& m) { return m.name; });
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

// Adds the constraint "0 == 0" under `name` to the model behind the tuple.
PyObject* add_constraint(PyObject*, PyObject* args) {
  PyObject* tuple = nullptr;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "Os", &tuple, &name)) return nullptr;
  auto taken = take_model(tuple);
  if (!taken) return nullptr;
  const bool added = taken->model.write([&](ov::core::Model& m) {
    auto made = ov::core::Constraint::new_(ov::core::Expression(m.environment_id), 0.0,
                                           ov::core::Comparator::Eq, std::string(name));
    return made && m.constraints.add(std::move(*made), std::nullopt).ok();
  });
  if (!added) {
    PyErr_SetString(PyExc_RuntimeError, "the constraint was refused");
    return nullptr;
  }
  Py_RETURN_NONE;
}

// New capsules of this module around copies of the handles.
PyObject* hand_back_model(PyObject*, PyObject* tuple) {
  auto taken = take_model(tuple);
  if (!taken) return nullptr;
  PyObject* metadata = give(std::move(taken->metadata), kMetadata);
  if (metadata == nullptr) return nullptr;
  PyObject* model = give(std::move(taken->model), kModel);
  if (model == nullptr) {
    Py_DECREF(metadata);
    return nullptr;
  }
  PyObject* out = PyTuple_Pack(2, metadata, model);
  Py_DECREF(metadata);
  Py_DECREF(model);
  return out;
}

PyObject* hand_back_environment(PyObject*, PyObject* capsule) {
  auto env = take<SharedEnvironment>(capsule, kEnvironment);
  if (!env) return nullptr;
  return give(std::move(*env), kEnvironment);
}

// The environment of a variable's tuple, as a PyEnvironment capsule.
PyObject* variable_environment(PyObject*, PyObject* tuple) {
  if (!PyTuple_Check(tuple) || PyTuple_GET_SIZE(tuple) != 2) {
    PyErr_SetString(PyExc_TypeError, "expected the capsule tuple of a variable");
    return nullptr;
  }
  auto env = take<SharedEnvironment>(PyTuple_GET_ITEM(tuple, 1), kVariableEnvironment);
  if (!env) return nullptr;
  return give(std::move(*env), kEnvironment);
}

// A model kept by this module alone, released on demand: with the
// interpreter lock, or by a worker thread that does not hold it.
std::optional<TakenModel> g_kept;

PyObject* keep_model(PyObject*, PyObject* tuple) {
  auto taken = take_model(tuple);
  if (!taken) return nullptr;
  g_kept = std::move(*taken);
  Py_RETURN_NONE;
}

PyObject* drop_kept(PyObject*, PyObject*) {
  g_kept.reset();
  Py_RETURN_NONE;
}

PyObject* drop_kept_in_thread(PyObject*, PyObject*) {
  std::optional<TakenModel> kept = std::move(g_kept);
  g_kept.reset();
  Py_BEGIN_ALLOW_THREADS
  std::thread([&] { kept.reset(); }).join();
  Py_END_ALLOW_THREADS
  Py_RETURN_NONE;
}

// A capsule named as a module of the previous layout would name it
// ("orvomodel.abi{N-1}." + base); its pointer must never be read.
PyObject* old_abi_capsule(PyObject*, PyObject* base) {
  static std::set<std::string> names;  // a capsule keeps only the pointer
  const char* text = PyUnicode_AsUTF8(base);
  if (text == nullptr) return nullptr;
  static int never_read = 0;
  const std::string& name = *names.insert("orvomodel.abi" + std::to_string(OV_CAPSULE_ABI - 1) + "." + text).first;
  return PyCapsule_New(&never_read, name.c_str(), nullptr);
}

// One exchange of `obj` through its capsule, `n` times: `_to_capsule()`,
// fetching the pointer, copying the handle and releasing the copy, then
// `type(obj)._from_capsule(capsule)`. For the benchmark.
template <class Handle>
void touch(PyObject* capsule) {
  void* pointer = PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule));
  Handle copy = static_cast<CapsuleHolder<Handle>*>(pointer)->handle;
  (void)copy;
}

PyObject* exchange(PyObject*, PyObject* args) {
  PyObject* obj = nullptr;
  Py_ssize_t n = 0;
  if (!PyArg_ParseTuple(args, "On", &obj, &n)) return nullptr;
  PyObject* to = PyUnicode_InternFromString("_to_capsule");
  PyObject* from = PyUnicode_InternFromString("_from_capsule");
  PyObject* cls = reinterpret_cast<PyObject*>(Py_TYPE(obj));
  const auto start = std::chrono::steady_clock::now();
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* capsule = PyObject_CallMethodNoArgs(obj, to);
    if (capsule == nullptr) return nullptr;
    if (PyCapsule_CheckExact(capsule)) {
      const char* name = PyCapsule_GetName(capsule);
      if (std::string_view(name).ends_with(OV_CAPSULE_MODEL_SPECS)) {
        touch<ov::core::ModelSpecs>(capsule);
      } else {
        touch<SharedEnvironment>(capsule);
      }
    } else if (PyTuple_Check(capsule)) {
      touch<SharedMetadata>(PyTuple_GET_ITEM(capsule, 0));
      touch<SharedModel>(PyTuple_GET_ITEM(capsule, 1));
    }
    PyObject* back = PyObject_CallMethodOneArg(cls, from, capsule);
    Py_DECREF(capsule);
    if (back == nullptr) return nullptr;
    Py_DECREF(back);
  }
  const auto spent = std::chrono::steady_clock::now() - start;
  return PyFloat_FromDouble(std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(n));
}

// The floor: two calls of no-op methods of the module per round.
PyObject* two_calls(PyObject*, PyObject* args) {
  PyObject* first = nullptr;
  PyObject* second = nullptr;
  Py_ssize_t n = 0;
  if (!PyArg_ParseTuple(args, "OOn", &first, &second, &n)) return nullptr;
  const auto start = std::chrono::steady_clock::now();
  for (Py_ssize_t i = 0; i < n; ++i) {
    for (PyObject* fn : {first, second}) {
      PyObject* r = PyObject_CallNoArgs(fn);
      if (r == nullptr) return nullptr;
      Py_DECREF(r);
    }
  }
  const auto spent = std::chrono::steady_clock::now() - start;
  return PyFloat_FromDouble(std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(n));
}

// `fn(arg)`, `n` times: a neighbour's exchange through another library.
PyObject* call_each(PyObject*, PyObject* args) {
  PyObject* fn = nullptr;
  PyObject* arg = nullptr;
  Py_ssize_t n = 0;
  if (!PyArg_ParseTuple(args, "OOn", &fn, &arg, &n)) return nullptr;
  const auto start = std::chrono::steady_clock::now();
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* r = PyObject_CallOneArg(fn, arg);
    if (r == nullptr) return nullptr;
    Py_DECREF(r);
  }
  const auto spent = std::chrono::steady_clock::now() - start;
  return PyFloat_FromDouble(std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(n));
}

PyMethodDef g_methods[] = {
    {"num_variables", num_variables, METH_O, nullptr},
    {"model_name", model_name, METH_O, nullptr},
    {"add_constraint", add_constraint, METH_VARARGS, nullptr},
    {"hand_back_model", hand_back_model, METH_O, nullptr},
    {"hand_back_environment", hand_back_environment, METH_O, nullptr},
    {"variable_environment", variable_environment, METH_O, nullptr},
    {"keep_model", keep_model, METH_O, nullptr},
    {"drop_kept", drop_kept, METH_NOARGS, nullptr},
    {"drop_kept_in_thread", drop_kept_in_thread, METH_NOARGS, nullptr},
    {"old_abi_capsule", old_abi_capsule, METH_O, nullptr},
    {"exchange", exchange, METH_VARARGS, nullptr},
    {"two_calls", two_calls, METH_VARARGS, nullptr},
    {"call_each", call_each, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef g_def = {PyModuleDef_HEAD_INIT, "_ov_peer", nullptr, -1, g_methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__ov_peer() { return PyModule_Create(&g_def); }
