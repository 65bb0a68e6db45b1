// The front door of `_ov`.
#include "python/module.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>
#include <initializer_list>

#include "python/bind/bind.hpp"
#include "python/errors/exceptions.hpp"
#include "python/ffi/capsule_name.hpp"
#include "python/passes/builtin_passes.hpp"
#include "python/pipeline/backwards.hpp"
#include "python/pipeline/restore.hpp"
#include "python/expression/quicksum.hpp"

namespace ov::py {
namespace {

constexpr char kModuleName[] = "_ov";
constexpr char kModuleDoc[] = "";

// The record that the kSlotAbiInfo entry points at, laid out as ModuleAbiInfo.
constexpr ModuleAbiInfo kAbiInfo{1, 0, 2, 0, 0};

// Slot array for the module-export interface, returned by PyModExport__ov and nested in the
// definition on 3.15 and later; the all-zero record ends it.
const ModuleSlot kModuleSlots[] = {
    {kSlotExec, 0, 0, {.exec = &module_exec}},
    {kSlotAbiInfo, kSlotFlagStaticAddress, 0, {.address = &kAbiInfo}},
    {kSlotGil, kSlotFlagInteger, 0, {.integer = 1}},
    {kSlotName, kSlotFlagStaticAddress, 0, {.address = kModuleName}},
    {kSlotDoc, kSlotFlagStaticAddress, 0, {.address = kModuleDoc}},
    {0, 0, 0, {.integer = 0}},
};

// Interpreters before 3.15 refuse the nested slot array in a definition, so
// they get the classic execution slot instead.
PyModuleDef_Slot g_definition_slots[] = {
#if PY_VERSION_HEX >= 0x030F0000
    {kSlotNested, const_cast<ModuleSlot*>(kModuleSlots)},
#else
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
#if PY_VERSION_HEX >= 0x030D0000
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
#endif
    {0, nullptr},
};

// m_size 0 means the module keeps no per-module state; there is no method table because functions
// are added in populate_module, and there is no traverse, clear or free.
PyModuleDef g_definition = {
    PyModuleDef_HEAD_INIT, kModuleName, kModuleDoc, 0, nullptr, g_definition_slots,
    nullptr,               nullptr,     nullptr,
};

// The 60 classes in registration order. A class is added once its binding
// exists and is flagged `registered`; a registered class missing here is a
// fault at import.
constexpr std::string_view kClassOrder[] = {
    "PyValueSource",
    "PyVtype",
    "PySense",
    "PyCtype",
    "PyComparator",
    "PyTranslationTarget",
    "PyUnbounded",
    "PyExpression",
    "PyVariable",
    "PyEnvironment",
    "PyBounds",
    "PyModel",
    "PyModelMetadata",
    "PyConstraint",
    "PyModelSpecs",
    "PyConstraintCollection",
    "PySolution",
    "PyTimer",
    "PyTiming",
    "PySubTimer",
    "PyConstraintCollectionIterator",
    "PyExpressionIterator",
    "PyConstant",
    "PyLinear",
    "PyQuadratic",
    "PyHigherOrder",
    "PyLpTranslator",
    "PyMpsTranslator",
    "PyBqmTranslator",
    "PyQuboTranslator",
    "PyQubo",
    "PyPassManager",
    "PyTransformationOutput",
    "PyTransformationRecord",
    "PyPassContext",
    "PyTransformationPass",
    "PyAnalysisPass",
    "PyControlFlowPass",
    "PyControlFlowPlan",
    "PyPipeline",
    "PyPassEntry",
    "PyCompositePass",
    "PyMetaAnalysisPass",
    "PyCheckModelSpecsAnalysis",
    "PyMaxBiasAnalysis",
    "PyMaxBias",
    "PyMinValueForConstraintAnalysis",
    "PyMinConstraintValues",
    "PySpecsAnalysis",
    "PyCheckInfeasibleConstraintsAnalysis",
    "PyIntegerToBinaryPass",
    "PyBinarySpinPass",
    "PyChangeSensePass",
    "PyEqualityConstraintsToQuadraticPenaltyPass",
    "PyGeToLeConstraintsPass",
    "PyLeToEqConstraintsPass",
    "PyReduceInvertedBinaryPass",
    "PyIfElsePass",
    "PyToUnconstrainedBinaryPipeline",
    "PyToBinaryMinimizationPipeline",
};
// Keeps the array and the count in the comment above in step; adding a class means changing both.
static_assert(std::size(kClassOrder) == 60);

// The module functions added before the classes (`quicksum`): each entry
// gives a static method record with the flags fast call, keywords and static.
using FunctionRecord = PyMethodDef* (*)();
// Each entry is a function returning its record, called once per module execution in
// populate_module.
constexpr std::initializer_list<FunctionRecord> kModuleFunctions = {&quicksum_function};

// Interned attribute names, filled on first use by interned() and reused by every later call.
OnceCell<PyObject*> g_all_name;
OnceCell<PyObject*> g_name_name;

// A fixed string or number the body needs; running out of memory here is a fault.
PyRef must(PyObject* obj, const char* what) {
  // PyErr_WriteUnraisable reports the pending error before fault is called, since a PyRef cannot
  // carry the failure back.
  if (obj == nullptr) {
    PyErr_WriteUnraisable(nullptr);
    fault(std::string("could not create ") + what);
  }
  return PyRef::steal(obj);
}

PyStatus register_class(PyObject* module, ClassDesc& desc) {
  // type_or_error builds or fetches the class's type; its failure is returned as the status.
  OV_ASSIGN(auto type, type_or_error(desc));
  // The attribute name is the ClassInfo name, for example "PyModelSpecs".
  PyRef name = must(PyUnicode_FromString(desc.info.name), "a class name");
  return module_add(module, name.get(), reinterpret_cast<PyObject*>(type));
}

}  // namespace

const ModuleSlot* module_slot_array() { return kModuleSlots; }
PyModuleDef* module_definition() { return &g_definition; }

PyStatus module_add(PyObject* module, PyObject* name, PyObject* value) {
  PyObject* all_name = interned(g_all_name, "__all__");
  PyRef all = PyRef::steal(PyObject_GetAttr(module, all_name));
  // An existing __all__ must be a list because names are appended to it; any other type raises
  // instead of being replaced.
  if (all) {
    if (!PyList_Check(all.get())) return not_an_instance(all.get(), "list");
  } else {
    PyErr err = PyErr::fetch();
    // Only a missing attribute creates the list; any other error from the lookup is passed up
    // unchanged.
    if (!PyErr_GivenExceptionMatches(err.materialize(), PyExc_AttributeError)) return err;
    all = must(PyList_New(0), "the __all__ list");
    if (PyObject_SetAttr(module, all_name, all.get()) < 0) return PyErr::fetch();
  }
  // The name goes in first: it stays in __all__ even if setting the attribute fails.
  if (PyList_Append(all.get(), name) < 0) {
    PyErr err = PyErr::fetch();
    fault("could not append __name__ to __all__: " + describe(err.materialize()));
  }
  if (PyObject_SetAttr(module, name, value) < 0) return PyErr::fetch();
  return Unit{};
}

PyStatus add_module_function(PyObject* module, PyMethodDef* def) {
  // A new reference, released once PyCMethod_New has made the function that refers to it.
  PyObject* module_name = PyModule_GetNameObject(module);
  if (module_name == nullptr) return PyErr::fetch();
  // The module is the bound self, so the C function receives the module object as its first
  // argument; the class argument is null because this is not a method of a class.
  PyRef function = PyRef::steal(PyCMethod_New(def, module, module_name, nullptr));
  Py_DECREF(module_name);
  if (!function) return PyErr::fetch();
  PyRef name = PyRef::steal(PyObject_GetAttr(function.get(), interned(g_name_name, "__name__")));
  if (!name) return PyErr::fetch();
  // module_add appends the name to __all__, so a name that is not a str is refused here.
  if (!PyUnicode_Check(name.get())) return not_an_instance(name.get(), "str");
  return module_add(module, name.get(), function.get());
}

// Order: __version__ and __capsule_abi__, then functions, then classes in kClassOrder, then the
// backward and restore hooks, then exception types. Each step returns the first error it meets,
// and attributes added earlier stay set.
PyStatus populate_module(PyObject* module) {
  {
    PyRef name = must(PyUnicode_FromString("__version__"), "the name __version__");
    PyRef value = must(PyUnicode_FromString("0.7.2"), "the version text");
    auto added = module_add(module, name.get(), value.get());
    if (!added) return added;
  }
  {
    PyRef name = must(PyUnicode_FromString("__capsule_abi__"), "the name __capsule_abi__");
    PyRef value = must(PyLong_FromUnsignedLongLong(kCapsuleAbi), "the capsule ABI number");
    auto added = module_add(module, name.get(), value.get());
    if (!added) return added;
  }
  for (FunctionRecord record : kModuleFunctions) {
    auto added = add_module_function(module, record());
    if (!added) return added;
  }

  // Each class found in kClassOrder is removed, so anything left over afterwards is a registered
  // class that the order does not name.
  std::vector<ClassDesc*> pending = registered_classes();
  for (std::string_view class_name : kClassOrder) {
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const ClassDesc* d) { return class_name == d->info.name; });
    // A name with no registered class is skipped, so the order may list classes that have no
    // binding yet.
    if (it == pending.end()) continue;  // not built yet
    auto added = register_class(module, **it);
    if (!added) return added;
    pending.erase(it);
  }
  if (!pending.empty()) {
    // Only the first leftover class is named in the message.
    fault(std::string("class ") + pending.front()->info.name + " is not in the registration order");
  }

  // Registers the backward functions of the built-in passes and the hook that rebuilds built-in
  // artifacts (restore_builtin_artifact).
  register_builtin_backwards();
  set_builtin_artifact_restore(&restore_builtin_artifact);

  // Walks every Exc value from 0 to kExcCount-1 and adds each exception type under its own type
  // name; module_add borrows both, and the references are released at the end of each iteration.
  for (int i = 0; i < kExcCount; ++i) {
    PyRef type = PyRef::steal(exception_type(static_cast<Exc>(i)));
    PyRef name = PyRef::steal(PyType_GetName(reinterpret_cast<PyTypeObject*>(type.get())));
    if (!name) return PyErr::fetch();
    auto added = module_add(module, name.get(), type.get());
    if (!added) return added;
  }
  return Unit{};
}

int module_exec(PyObject* module) {
  // -1 is outer_layer's fallback result; every -1 path leaves an exception set, which is what the
  // import machinery expects alongside -1.
  return outer_layer<int>(-1, [&]() -> int {
    if (module == nullptr) {
      // A null module arrives with an error pending; fetching and restoring it leaves that error
      // set for the caller.
      PyErr::fetch().restore();
      return -1;
    }
    if (!PyObject_TypeCheck(module, &PyModule_Type)) {
      not_an_instance(module, "module").restore();
      return -1;
    }
    auto filled = populate_module(module);
    if (!filled) {
      std::move(filled).error().restore();
      return -1;
    }
    return 0;
  });
}

}  // namespace ov::py

// Classic multi-phase initialization: returns the definition, whose slots run module_exec.
PyMODINIT_FUNC PyInit__ov() { return PyModuleDef_Init(ov::py::module_definition()); }

// Exported with default visibility so the loader can find it by name; it returns the same slot
// array that is nested in the definition.
extern "C" __attribute__((visibility("default"))) const void* PyModExport__ov() {
  return ov::py::module_slot_array();
}
