// `_ov_testing`: reaches the parts of the binding layer that the public API
// cannot provoke (faults, failing type creation, raw error mapping, the
// module body on arbitrary objects). Built for the tests only.
#include <array>
#include <atomic>
#include <vector>

#include "python/pipeline/backwards.hpp"
#include "probe.hpp"
#include "pipeline_plans.hpp"
#include "python/constraint/py_constraint_collection.hpp"
#include "python/pipeline/analysis_results.hpp"
#include "python/pipeline/py_pass_context.hpp"
#include "passes/adapter_blob.hpp"
#include "passes/builtin_analysis.hpp"
#include "python/errors/error_map.hpp"
#include "python/ffi/capsule_name.hpp"
#include "python/errors/exceptions.hpp"
#include "python/module.hpp"
#include "python/utilities/enums.hpp"
#include "python/variable/py_variable.hpp"
#include "python/solution/py_solution.hpp"
#include "core/solution_merge.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py::testing {
namespace {

// ---- core errors ----

CoreError make_core_error(int number, std::string text, std::string second) {
  // Builds an error of the given kind in the shape that kind needs: some carry nothing, some a
  // text and a second string, the transformation and infeasible kinds an empty erased record, and
  // all others only the text. The cast does not check the number; callers do.
  const auto kind = static_cast<ErrorKind>(number);
  switch (kind) {
    case ErrorKind::DifferentEnvironments:
    case ErrorKind::ModelNotQuadratic:
    case ErrorKind::ModelNotUnconstrained:
    case ErrorKind::ModelSenseNotMinimize:
    case ErrorKind::SampleIncompatibleVtype:
      return CoreError(kind);
    case ErrorKind::VariableNameInvalid:
    case ErrorKind::TransformationPass:
    case ErrorKind::AnalysisPass:
    case ErrorKind::MetaAnalysisPass:
      return CoreError(kind, std::move(text), ErrString(std::move(second)));
    case ErrorKind::Transformation:
      return CoreError::transformation(std::move(text), std::make_shared<ErasedRecord>());
    case ErrorKind::Infeasible:
      return CoreError::infeasible(std::move(text), std::move(second), std::make_shared<ErasedRecord>());
    default:
      return CoreError(kind, ErrString(std::move(text)));
  }
}

// Negative numbers and numbers from kErrorKindCount - 1 upward are refused, so the last kind
// number is never built here. A missing text or second string becomes empty.
PyResult<CoreError> checked_error(std::int64_t number, std::optional<std::string> text,
                                  std::optional<std::string> second) {
  if (number < 0 || number >= kErrorKindCount - 1) return value_error("no such error kind");
  return make_core_error(static_cast<int>(number), text.value_or(""), second.value_or(""));
}

// Raises the built error through the layer's mapping from core errors to Python exceptions, so
// tests can check each kind's exception type and message; an unknown number raises a value error
// instead.
PyResult<Unit> core_error(std::int64_t number, std::optional<std::string> text,
                          std::optional<std::string> second) {
  auto err = checked_error(number, std::move(text), std::move(second));
  if (!err) return std::move(err).error();
  return error_to_pyerr(std::move(*err));
}

// The second string is fixed, and each cause wraps the error built so far, so the last item in the
// list ends up outermost. Strings become text causes; any other item is taken as an exception
// object and attached as a Python cause.
PyResult<Unit> core_error_with_causes(std::int64_t number, std::string text, List causes) {
  auto err = checked_error(number, std::move(text), std::string("reason"));
  if (!err) return std::move(err).error();
  CoreError wrapped = std::move(*err);
  // The size is read on each pass because the list is a live Python list.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(causes.obj); ++i) {
    PyObject* cause = PyList_GET_ITEM(causes.obj, i);
    if (PyUnicode_Check(cause)) {
      wrapped = CoreError::with_cause(std::move(wrapped),
                                      std::make_shared<const TextCause>(PyUnicode_AsUTF8(cause)));
    } else {
      wrapped = with_python_cause(std::move(wrapped), PyErr::from_exception(PyRef::borrow(cause)));
    }
  }
  return error_to_pyerr(std::move(wrapped));
}

// A result type that reports a core error through ov::Result.
ov::Result<std::int64_t> core_result(std::int64_t number) {
  // A negative number is the success path and gives 7; any other number builds that kind's error,
  // which reaches Python through ov::Result's error path.
  if (number < 0) return 7;
  return make_core_error(static_cast<int>(number), "from a Result", "second");
}

// ---- module body ----

PyResult<std::int64_t> call_module_exec(PyObject* obj) {
  // Runs the module body on any object, not only a fresh module; a negative status leaves a Python
  // error set, which is fetched into the result.
  const int rc = module_exec(obj);
  if (rc < 0) return PyErr::fetch();
  return rc;
}

PyStatus call_module_add(PyObject* module, PyObject* name, PyObject* value) {
  return module_add(module, name, value);
}

PyRef probe_function(PyObject* iterable, PyObject* start) {
  // start is None when it was not passed.
  PyObject* t = PyTuple_Pack(2, iterable, start != nullptr ? start : Py_None);
  return PyRef::steal(t);
}

PyStatus add_function(PyObject* module) {
  // Registers probe_function on a module the test passes in, so tests can call it through that
  // module.
  return add_module_function(
      module, module_function<"probe_function(iterable, start=None)", &probe_function>(0xa2));
}

// Builds a fresh `_ov` module from its definition and a spec whose loader is None, without the
// import system, so each call gives a new module object. Every failing step releases what it owns
// before fetching the error.
PyResult<PyRef> make_ov_module() {
  PyObject* machinery = PyImport_ImportModule("importlib.machinery");
  if (machinery == nullptr) return PyErr::fetch();
  // sO takes the module name as a string and None as the loader.
  PyObject* spec = PyObject_CallMethod(machinery, "ModuleSpec", "sO", "_ov", Py_None);
  Py_DECREF(machinery);
  if (spec == nullptr) return PyErr::fetch();
  PyObject* module = PyModule_FromDefAndSpec(module_definition(), spec);
  Py_DECREF(spec);
  if (module == nullptr) return PyErr::fetch();
  if (PyModule_ExecDef(module, module_definition()) < 0) {
    Py_DECREF(module);
    return PyErr::fetch();
  }
  return PyRef::steal(module);
}

// ---- type creation ----

PyResult<PyRef> class_type(std::string_view name) {
  // Only the classes that add_probe_classes does not publish are looked up here, by exact name.
  // Their types are created on demand, so their creation can be steered through the counters and
  // the factory set beforehand.
  ClassDesc* desc = nullptr;
  if (name == "FlakyAttrs") desc = &FlakyAttrs::desc_;
  if (name == "FaultyAttrs") desc = &FaultyAttrs::desc_;
  if (name == "BadDict") desc = &BadDict::desc_;
  if (name == "BadBase") desc = &BadBase::desc_;
  if (name == "SlowAttrs") desc = &SlowAttrs::desc_;
  if (desc == nullptr) return value_error("no such class");
  // The creation error comes back as a value, so the test sees the exception raised while the type
  // was being built.
  auto type = type_or_error(*desc);
  if (!type) return std::move(type).error();
  return PyRef::borrow(reinterpret_cast<PyObject*>(*type));
}

void set_flaky_failures(std::int64_t n) { g_flaky_failures = n; }
void set_attr_faults(std::int64_t n) { g_attr_faults = n; }
// Holds a reference of its own, so the factory stays alive after the caller drops it.
void set_slow_factory(PyObject* factory) { g_slow_factory = Py_NewRef(factory); }

// Instance creation inside the work: a type that cannot be made is a fault.
PyResult<PyRef> make_instance(std::string_view name) {
  // Creating BadBase's type fails because bool cannot be subclassed; Sealed has no constructor, so
  // this is the only way to get one, here with value 3.
  if (name == "BadBase") return BadBase::create(ProbeState{});
  if (name == "Sealed") return Sealed::create(ProbeState{3});
  return value_error("no such class");
}

// ---- converters and enums ----

std::int64_t take_probe(ProbeValue value) { return value.value; }
// An absent probe comes back as an empty optional and reaches Python as None; any other object
// must convert to a probe's value, and otherwise the conversion error is returned.
PyResult<std::optional<std::int64_t>> take_optional_probe(PyObject* obj) {
  auto value = extract_optional<ProbeValue>(obj, "probe");
  if (!value) return std::move(value).error();
  if (!*value) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>((*value)->value);
}
std::int64_t vtype_number(core::Vtype vtype) { return static_cast<std::int64_t>(vtype); }
// Only numbers 0 to 4 are accepted, and each becomes the Vtype with that underlying value.
PyResult<core::Vtype> vtype_of(std::int64_t number) {
  if (number < 0 || number > 4) return value_error("no such vtype");
  return static_cast<core::Vtype>(number);
}
std::int64_t sense_number(core::Sense sense) { return static_cast<std::int64_t>(sense); }

// ---- fault hook ----
// The hook is swapped around each operation's work, so these act in the
// result conversion, where the caller's hook is back in place.

std::atomic<std::int64_t> g_probe_hook_calls{0};
// Kept here so that the installed action can check by pointer whether the current hook is the one
// this module set.
FaultHookPtr g_probe_hook;

struct HookAction {
  std::string action;
};

// The function only records the action; ToPy below carries it out during result conversion.
HookAction hook_action(std::string action) { return HookAction{std::move(action)}; }
std::int64_t probe_hook_calls() { return g_probe_hook_calls.load(); }

}  // namespace
}  // namespace ov::py::testing

namespace ov::py {
template <>
struct ToPy<testing::HookAction> {
  static PyObject* convert(const testing::HookAction& a) {
    using namespace testing;
    // The installed hook does nothing but count the faults it sees.
    if (a.action == "install") {
      g_probe_hook = std::make_shared<const FaultHook>([](const FaultInfo&) { ++g_probe_hook_calls; });
      set_fault_hook(g_probe_hook);
      Py_RETURN_NONE;
    }
    // There is no plain getter, so the hook is taken out, compared by pointer, and put back
    // unchanged.
    if (a.action == "installed") {
      FaultHookPtr current = take_fault_hook();
      const bool same = current == g_probe_hook;
      set_fault_hook(std::move(current));
      return PyBool_FromLong(same);
    }
    // Any other action removes the current hook and drops this module's reference to it.
    set_fault_hook(nullptr);
    g_probe_hook.reset();
    Py_RETURN_NONE;
  }
};
}  // namespace ov::py

namespace ov::py::testing {
namespace {

// ---- one-time cells ----

std::array<OnceCell<PyObject*>, 8> g_once_cells;

// Only slots 0 to 7 exist, matching the array's size. Once a factory has succeeded, later calls
// return the stored object without calling any factory, even a different one; a failing factory's
// error is returned to the caller.
PyResult<PyRef> once_get(std::int64_t slot, PyObject* factory) {
  if (slot < 0 || slot >= static_cast<std::int64_t>(g_once_cells.size())) return value_error("no such slot");
  // The cell keeps the factory's new reference as its value, so the returned PyRef borrows it
  // rather than taking it over.
  auto value = g_once_cells[static_cast<std::size_t>(slot)].get_or_init([&]() -> PyResult<PyObject*> {
    PyObject* made = PyObject_CallNoArgs(factory);
    if (made == nullptr) return PyErr::fetch();
    return made;
  });
  if (!value) return std::move(value).error();
  return PyRef::borrow(*value);
}

// ---- deferred release ----

// Drops one reference the way a thread outside any wrapped call must: into
// the queue, released by the next call.
void defer_release(PyObject* obj) {
  // The extra reference is the one that release_ref drops, so the caller's own reference stays
  // valid.
  Py_INCREF(obj);
  // Zeroing t_lock_depth makes release_ref act as it would on a thread outside any wrapped call;
  // the saved depth is restored right after, so the current call goes on unchanged.
  const std::int64_t depth = t_lock_depth;
  t_lock_depth = 0;
  release_ref(obj);
  t_lock_depth = depth;
}

// ---- sequence protocol ----

PyResult<PyRef> sequence_item(PyObject* obj, std::int64_t index) {
  // PySequence_GetItem applies Python's negative-index rule, so an index of -1 reads the last item
  // of a sized sequence.
  PyObject* item = PySequence_GetItem(obj, static_cast<Py_ssize_t>(index));
  if (item == nullptr) return PyErr::fetch();
  return PyRef::steal(item);
}

// ---- backward functions written in Python ----

// Calls the class's `_backward`; a failure is raised as the framework
// raises it: converted to a core error with the exception as its cause.
PyResult<PyRef> class_backward(std::string_view module, std::string_view qualname,
                               PyObject* artifact, PyObject* solution) {
  auto result = call_class_backward(module, qualname, artifact, solution);
  // The Python error becomes a core error with the exception as its cause, and is then raised
  // through the same mapping as any core error.
  if (!result) return error_to_pyerr(pyerr_to_core_error(std::move(result).error()));
  return std::move(*result);
}

// ---- solutions ----

// Everything a solution of `_ov` holds, as plain Python values, for the tests
// of its constructors. This extension has its own copy of the class, so the
// instance is recognised by its type's name and read through the layout both
// copies are built from.
PyObject* floats(const std::vector<double>& values) {
  // PyList_SET_ITEM steals each new float, so the list holds the only reference.
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i)
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyFloat_FromDouble(values[i]));
  return list;
}

// Each stored flag byte becomes True when it is non-zero and False otherwise.
PyObject* flags(const core::FlagList& values) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i)
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyBool_FromLong(values[i]));
  return list;
}

// The dict takes its own reference to each list, so the local PyRef releases the one that flags
// returned.
PyObject* flag_map(const core::FlagMap& map) {
  PyObject* dict = PyDict_New();
  for (const auto& [name, list] : map) {
    PyRef value = PyRef::steal(flags(list));
    PyDict_SetItemString(dict, name.c_str(), value.get());
  }
  return dict;
}

// Turns the null that stands for an absent optional into a new reference to None, so every part
// can be stored alike.
PyObject* optional_or_none(PyObject* made) { return made != nullptr ? made : Py_NewRef(Py_None); }

PyResult<PyRef> solution_parts(PyObject* obj) {
  bool is_solution = false;
  // Walks the type and its bases, so subclasses are accepted too, and either form of the name
  // matches.
  for (PyTypeObject* t = Py_TYPE(obj); t != nullptr && !is_solution; t = t->tp_base) {
    is_solution = std::string_view(t->tp_name) == "PySolution" || std::string_view(t->tp_name) == "builtins.PySolution";
  }
  if (!is_solution) return type_error("not a PySolution");
  const SharedSolution& shared = PySolution::payload(obj);
  // Every part is read inside a single read call on the shared solution, and the dict is its
  // return value.
  return shared.read([](const core::Solution& s) -> PyResult<PyRef> {
    PyRef out = PyRef::steal(PyDict_New());
    PyRef columns = PyRef::steal(PyDict_New());
    PyRef kinds = PyRef::steal(PyDict_New());
    for (const auto& [name, column] : s.samples) {
      PyRef values = PyRef::steal(floats(column.values));
      PyDict_SetItemString(columns.get(), name.c_str(), values.get());
      // Column kinds and the sense are reported by their text names rather than by numbers.
      PyRef kind = PyRef::steal(PyUnicode_FromString(std::string(core::column_kind_text(column.kind)).c_str()));
      PyDict_SetItemString(kinds.get(), name.c_str(), kind.get());
    }
    PyDict_SetItemString(out.get(), "columns", columns.get());
    PyDict_SetItemString(out.get(), "kinds", kinds.get());
    PyRef counts = PyRef::steal(PyList_New(0));
    // Counts are unsigned 64-bit values and go through the unsigned converter, so large counts
    // keep their value.
    for (std::uint64_t c : s.counts) {
      PyRef v = PyRef::steal(PyLong_FromUnsignedLongLong(c));
      PyList_Append(counts.get(), v.get());
    }
    PyDict_SetItemString(out.get(), "counts", counts.get());
    // Energies, objective values and feasibility map to None when the solution lacks them.
    PyRef raw = PyRef::steal(optional_or_none(s.raw_energies ? floats(*s.raw_energies) : nullptr));
    PyDict_SetItemString(out.get(), "raw_energies", raw.get());
    PyRef obj_values = PyRef::steal(optional_or_none(s.obj_values ? floats(*s.obj_values) : nullptr));
    PyDict_SetItemString(out.get(), "obj_values", obj_values.get());
    PyRef feasible = PyRef::steal(optional_or_none(s.feasible ? flags(*s.feasible) : nullptr));
    PyDict_SetItemString(out.get(), "feasible", feasible.get());
    PyRef constraints = PyRef::steal(flag_map(s.constraints));
    PyDict_SetItemString(out.get(), "constraints", constraints.get());
    PyRef bounds = PyRef::steal(flag_map(s.variable_bounds));
    PyDict_SetItemString(out.get(), "variable_bounds", bounds.get());
    PyRef sense = PyRef::steal(PyUnicode_FromString(std::string(core::sense_text(s.sense)).c_str()));
    PyDict_SetItemString(out.get(), "sense", sense.get());
    // timing stays None unless the solution has timing; then it is a tuple of the total, a dict of
    // durations by name, and the start ticks or None.
    PyRef timing = PyRef::borrow(Py_None);
    if (s.timing) {
      PyRef named = PyRef::steal(PyDict_New());
      for (const auto& [name, durations] : s.timing->timings) {
        PyRef list = PyRef::steal(floats(durations));
        PyDict_SetItemString(named.get(), name.c_str(), list.get());
      }
      PyRef total = PyRef::steal(PyFloat_FromDouble(s.timing->total));
      PyRef start = PyRef::steal(s.timing->start ? PyLong_FromLongLong(s.timing->start->ticks) : Py_NewRef(Py_None));
      timing = PyRef::steal(PyTuple_Pack(3, total.get(), named.get(), start.get()));
    }
    PyDict_SetItemString(out.get(), "timing", timing.get());
    return out;
  });
}

// A solution of `cls`, the module's PySolution class, from plain parts:
// columns as (name, kind number, values), counts, and optionally the
// feasibility and the flag maps (dicts of name to a list of bools). The
// other parts are set through the class's own setters. This extension's copy
// of the class has the module's layout, so the object is built in place.
using Flags = std::vector<std::uint8_t>;
// A missing argument or None gives an empty map. A key or value that fails to convert gives one
// type error that describes the expected shape, in place of the conversion's own message.
PyResult<core::FlagMap> flag_map_of(PyObject* dict) {
  core::FlagMap out;
  if (dict == nullptr || dict == Py_None) return out;
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    // Converting may run Python code that edits the dict: the pair is held.
    PyRef held_key = PyRef::borrow(key);
    PyRef held_value = PyRef::borrow(value);
    auto name = FromPy<std::string>::convert(held_key.get());
    auto flags = FromPy<std::vector<bool>>::convert(held_value.get());
    if (!name || !flags) return type_error("flags: {str: [bool]}");
    // The bools are stored as bytes, one per flag.
    out.emplace(*name, Flags(flags->begin(), flags->end()));
  }
  return out;
}

// Any object that converts to a list works. Each item must be a 3-tuple of name, kind number and
// values, and the kind number is cast to ColumnKind as it is.
PyResult<core::SampleColumns> columns_of(PyObject* columns) {
  core::SampleColumns out;
  auto items = FromPy<std::vector<PyRef>>::convert(columns);
  if (!items) return std::move(items).error();
  for (const PyRef& item : *items) {
    PyObject* t = item.get();
    if (!PyTuple_Check(t) || PyTuple_GET_SIZE(t) != 3) return type_error("columns: [(name, kind, values)]");
    auto name = FromPy<std::string>::convert(PyTuple_GET_ITEM(t, 0));
    auto kind = FromPy<std::int64_t>::convert(PyTuple_GET_ITEM(t, 1));
    auto values = FromPy<std::vector<double>>::convert(PyTuple_GET_ITEM(t, 2));
    if (!name || !kind || !values) return type_error("columns: [(name, kind, values)]");
    out.insert(*name, core::SampleColumn{static_cast<core::ColumnKind>(*kind), std::move(*values)});
  }
  return out;
}

bool is_module_solution(PyObject* obj) {
  // Accepts either the class or an instance of it. Besides the name, the basic size must match
  // Instance<SharedSolution>, because the payload is read and written in place; a type with the
  // same name but another layout is refused.
  PyTypeObject* type = PyType_Check(obj) ? reinterpret_cast<PyTypeObject*>(obj) : Py_TYPE(obj);
  return std::string_view(type->tp_name) == "builtins.PySolution" &&
         type->tp_basicsize == sizeof(Instance<SharedSolution>);
}

// Replaces every column of a solution of the module (the rest stays), so
// that views can outlive their samples.
PyResult<Unit> replace_columns(PyObject* solution, PyObject* columns) {
  if (!is_module_solution(solution)) return type_error("not the module's PySolution");
  auto made = columns_of(columns);
  if (!made) return std::move(made).error();
  // Only the samples are replaced, under write access; counts and every other part stay as they
  // were.
  PySolution::payload(solution).write([&](core::Solution& s) { s.samples = std::move(*made); });
  return Unit{};
}

PyResult<PyRef> solution_of(PyObject* cls, PyObject* columns, std::vector<std::uint64_t> counts, PyObject* feasible,
                            PyObject* constraints, PyObject* variable_bounds) {
  // The type check comes first because is_module_solution would otherwise test the type of an
  // instance passed as cls.
  if (!PyType_Check(cls) || !is_module_solution(cls)) return type_error("cls must be the module's PySolution");
  auto made = columns_of(columns);
  if (!made) return std::move(made).error();
  std::optional<Flags> feasible_flags;
  // Absent feasibility stays unset, while absent constraints and bounds become empty maps.
  if (feasible != nullptr && feasible != Py_None) {
    auto read = FromPy<std::vector<bool>>::convert(feasible);
    if (!read) return std::move(read).error();
    feasible_flags.emplace(read->begin(), read->end());
  }
  auto c = flag_map_of(constraints);
  if (!c) return std::move(c).error();
  auto b = flag_map_of(variable_bounds);
  if (!b) return std::move(b).error();
  // Energies, objective values and timing are left unset and the sense is Min; tests set the rest
  // through the class's own setters.
  core::Solution s{.samples = std::move(*made),
                   .counts = std::move(counts),
                   .raw_energies = std::nullopt,
                   .obj_values = std::nullopt,
                   .feasible = std::move(feasible_flags),
                   .constraints = std::move(*c),
                   .variable_bounds = std::move(*b),
                   .timing = std::nullopt,
                   .sense = core::Sense::Min};
  // The object is built directly in cls's layout, which the check above has matched to
  // SharedSolution.
  return new_instance<SharedSolution>(reinterpret_cast<PyTypeObject*>(cls), SharedSolution(std::move(s)));
}

// ---- variables ----

// A handle whose variable was removed from its environment (this extension's
// own PyVariable class): nothing public can make one.
core::VarRef deleted_variable() {
  core::SharedEnvironment env;
  // value() assumes the add succeeds; the variable is then removed, so var refers to an index the
  // environment no longer has.
  core::VarRef var = env.add_variable("x", core::Vtype::Binary, std::nullopt).value();
  env.remove_variable(var.index());
  return var;
}

// ---- analysis caches ----

// A pass context over a cache filled from (key, kind, value) entries, in
// order: "max-bias" (a float), "check-passed", "min-values" (the min-value
// analysis run on a model holding a copy of the given constraint
// collection), "analysis" and "meta" (the Python object, held as a pass
// written in Python holds its result).
PyResult<PyRef> analysis_context(List entries) {
  auto cache = std::make_shared<pipeline::AnalysisCache>();
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(entries.obj); ++i) {
    PyObject* entry = PyList_GET_ITEM(entries.obj, i);
    PyObject* key = nullptr;
    const char* kind = nullptr;
    PyObject* value = nullptr;
    // Each entry must be a tuple of (str, str, object); for any other shape PyArg_ParseTuple sets
    // the error, which is fetched and returned.
    if (!PyArg_ParseTuple(entry, "UsO", &key, &kind, &value)) return PyErr::fetch();
    // The U format guarantees that key is a str, so it can be read as UTF-8 here.
    std::string name = PyUnicode_AsUTF8(key);
    const std::string_view k = kind;
    if (k == "max-bias") {
      auto bias = FromPy<double>::convert(value);
      if (!bias) return std::move(bias).error();
      cache->insert(name, pipeline::CachedResult::of(passes::MaxBias{*bias}));
    } else if (k == "check-passed") {
      cache->insert(name, pipeline::CachedResult::of(passes::CheckPassed{}));
    } else if (k == "min-values") {
      auto content = FromPy<CollectionContent>::convert(value);
      if (!content) return std::move(content).error();
      // A new model in its own environment gets a copy of the collection, so the analysis does not
      // touch the caller's collection; an analysis failure comes back as a value error with the
      // core error's display text.
      core::Model model = core::Model::with_new_environment(std::nullopt);
      model.constraints = content->clone();
      auto values = passes::min_value_for_constraint(model);
      if (!values.ok()) return value_error(values.error().display());
      cache->insert(name, pipeline::CachedResult::of(std::move(values).value()));
    } else if (k == "analysis") {
      // Python results go through the same helpers a pass written in Python uses, so the context
      // holds them the way it holds such a pass's results.
      store_python_analysis_result(*cache, name, PyRef::borrow(value));
    } else if (k == "meta") {
      store_python_meta_analysis_result(*cache, name, PyRef::borrow(value));
    } else {
      return value_error("no such result kind");
    }
  }
  // An unknown kind returns an error before this point, so the context is only made once every
  // entry has been stored.
  return new_py_pass_context(std::move(cache));
}

// The cache of a context, as a hook of a pass written in Python receives it.
PyResult<PyRef> context_snapshot(SharedAnalysisCache cache) { return new_py_pass_context_snapshot(*cache); }

// ---- artifact blobs of passes written in Python ----

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
  // Views the bytes as characters without copying; the view is valid only while the vector lives.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

PyResult<PyRef> write_adapter_blob(std::string_view module, std::string_view qualname, Bytes payload,
                                   std::string_view pass_module, std::string_view pass_qualname) {
  // A write failure is raised through the core error mapping; on success the blob is copied into a
  // new bytes object while the vector still lives.
  auto blob = passes::write_pta1_blob({module, qualname}, payload.data, {pass_module, pass_qualname});
  if (!blob.ok()) return error_to_pyerr(std::move(blob).error());
  const std::string_view bytes = text_of(blob.value());
  return PyRef::steal(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
}

// (artifact module, artifact qualname, payload, pass module, pass qualname),
// or the framework error raised as the module raises it.
PyResult<PyRef> read_adapter_blob(std::string tag, Bytes data) {
  // Copies the data into an erased artifact under the given tag, the form in which the reader
  // receives blobs.
  const pipeline::ErasedArtifact erased{std::move(tag), {data.data.begin(), data.data.end()}};
  auto read = passes::read_adapter_blob(erased);
  // Read failures are transpiler errors, so they are turned into core errors before the usual
  // mapping.
  if (!read.ok()) return error_to_pyerr(pipeline::transpiler_error_into_core_error(std::move(read).error()));
  const passes::AdapterBlob& b = read.value();
  const std::string_view p = b.payload;
  // Every string is passed with its length; the payload is returned as bytes and the four names as
  // str.
  PyObject* tuple = Py_BuildValue("(s#s#y#s#s#)", b.artifact_class.module.data(),
                                  static_cast<Py_ssize_t>(b.artifact_class.module.size()),
                                  b.artifact_class.qualname.data(),
                                  static_cast<Py_ssize_t>(b.artifact_class.qualname.size()), p.data(),
                                  static_cast<Py_ssize_t>(p.size()), b.pass_class.module.data(),
                                  static_cast<Py_ssize_t>(b.pass_class.module.size()),
                                  b.pass_class.qualname.data(),
                                  static_cast<Py_ssize_t>(b.pass_class.qualname.size()));
  if (tuple == nullptr) return PyErr::fetch();
  return PyRef::steal(tuple);
}

// ---- capsule names ----

// The interned full name of any base name, faults included.
std::string interned_capsule_name(Bytes base) { return capsule_name(base.data); }

// ---- plain C baselines for the benchmark ----

PyObject* plain_noop(PyObject*, PyObject*) { return Py_NewRef(Py_None); }
// The sum is the left operand itself, with no conversion, so it measures only the cost of reaching
// a plain C slot.
PyObject* plain_add(PyObject* self, PyObject*) { return Py_NewRef(self); }
// Instances of a heap type hold a reference to their type, so dealloc releases it after freeing
// the object.
void plain_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}
// The table ends with a null entry, as the C API requires.
PyMethodDef g_plain_methods[] = {{"noop", plain_noop, METH_NOARGS, nullptr}, {nullptr, nullptr, 0, nullptr}};
PyType_Slot g_plain_slots[] = {{Py_tp_methods, g_plain_methods},
                               {Py_nb_add, reinterpret_cast<void*>(&plain_add)},
                               {Py_tp_dealloc, reinterpret_cast<void*>(&plain_dealloc)},
                               {Py_tp_new, reinterpret_cast<void*>(&PyType_GenericNew)},
                               {0, nullptr}};
// The basic size is sizeof(PyObject), so instances carry nothing beyond the object header.
PyType_Spec g_plain_spec{"_ov_testing.Plain", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT, g_plain_slots};

std::vector<PyMethodDef>& functions() {
  // Built once on the first call and kept in a static, because the module definition keeps
  // pointing into this vector's storage.
  static std::vector<PyMethodDef> defs = [] {
    // Every bound function takes fastcall arguments with keywords; only plain_noop, the C
    // baseline, uses a no-argument signature.
    constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;
    std::vector<PyMethodDef> d = {
        *module_function<"core_error(number, text=None, second=None)", &core_error>(kFlags),
        *module_function<"core_error_with_causes(number, text, causes)", &core_error_with_causes>(kFlags),
        *module_function<"core_result(number)", &core_result>(kFlags),
        *module_function<"capsule_name(base)", &interned_capsule_name>(kFlags),
        *module_function<"module_exec(module)", &call_module_exec>(kFlags),
        *module_function<"module_add(module, name, value)", &call_module_add>(kFlags),
        *module_function<"add_function(module)", &add_function>(kFlags),
        *module_function<"make_ov_module()", &make_ov_module>(kFlags),
        *module_function<"class_type(name)", &class_type>(kFlags),
        *module_function<"set_flaky_failures(n)", &set_flaky_failures>(kFlags),
        *module_function<"set_attr_faults(n)", &set_attr_faults>(kFlags),
        *module_function<"set_slow_factory(factory)", &set_slow_factory>(kFlags),
        *module_function<"defer_release(obj)", &defer_release>(kFlags),
        *module_function<"make_instance(name)", &make_instance>(kFlags),
        *module_function<"take_probe(probe)", &take_probe>(kFlags),
        *module_function<"take_optional_probe(probe)", &take_optional_probe>(kFlags),
        *module_function<"vtype_number(vtype)", &vtype_number>(kFlags),
        *module_function<"vtype_of(number)", &vtype_of>(kFlags),
        *module_function<"sense_number(sense)", &sense_number>(kFlags),
        *module_function<"hook_action(action)", &hook_action>(kFlags),
        *module_function<"probe_hook_calls()", &probe_hook_calls>(kFlags),
        *module_function<"once_get(slot, factory)", &once_get>(kFlags),
        *module_function<"sequence_item(obj, index)", &sequence_item>(kFlags),
        *module_function<"class_backward(module, qualname, artifact, solution)", &class_backward>(kFlags),
        *module_function<"deleted_variable()", &deleted_variable>(kFlags),
        *module_function<"solution_parts(solution)", &solution_parts>(kFlags),
        *module_function<"solution_of(cls, columns, counts, feasible=None, constraints=None, variable_bounds=None)",
                         &solution_of>(kFlags),
        *module_function<"replace_columns(solution, columns)", &replace_columns>(kFlags),
        *module_function<"analysis_context(entries)", &analysis_context>(kFlags),
        *module_function<"context_snapshot(ctx)", &context_snapshot>(kFlags),
        *module_function<"write_adapter_blob(module, qualname, payload, pass_module, pass_qualname)",
                         &write_adapter_blob>(kFlags),
        *module_function<"read_adapter_blob(tag, data)", &read_adapter_blob>(kFlags),
        *module_function<"record_of(entries)", &record_of>(kFlags),
        *module_function<"erased_artifact(tag, data)", &erased_artifact>(kFlags),
        *module_function<"step_round_trip(pass_)", &step_round_trip>(kFlags),
        *module_function<"step_texts(passes)", &step_texts>(kFlags),
        {"plain_noop", plain_noop, METH_NOARGS, nullptr},
    };
    // The null sentinel must come after every entry, so it is appended once the list is complete.
    d.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    return d;
  }();
  return defs;
}

// An m_size of -1 means the module keeps its state in globals rather than per module object; the
// methods are filled in at init.
PyModuleDef g_testing_def = {PyModuleDef_HEAD_INIT, "_ov_testing", "Tests of the binding layer.", -1,
                             nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace ov::py::testing

PyMODINIT_FUNC PyInit__ov_testing() {
  using namespace ov::py;
  using namespace ov::py::testing;
  // The body runs inside outer_layer, with nullptr given as its fallback result.
  return outer_layer<PyObject*>(nullptr, []() -> PyObject* {
    // m_methods is set here rather than in the initializer, because the table is only built at run
    // time.
    g_testing_def.m_methods = functions().data();
    PyRef module = PyRef::steal(PyModule_Create(&g_testing_def));
    if (!module) return nullptr;
    // add_probe_classes raises a failure as a fault rather than returning a status.
    add_probe_classes(module.get());
    PyObject* plain = PyType_FromSpec(&g_plain_spec);
    // PyModule_AddObject steals the reference to plain only when it succeeds.
    if (plain == nullptr || PyModule_AddObject(module.get(), "Plain", plain) < 0) return nullptr;
    PyObject* boundary = boundary_fault_type();
    // PyModule_AddObjectRef takes its own reference, so the one held for the boundary type is left
    // untouched.
    if (PyModule_AddObjectRef(module.get(), "BoundaryFault", boundary) < 0) return nullptr;
    // release hands the module's reference over to Python instead of dropping it with the PyRef.
    return module.release();
  });
}
