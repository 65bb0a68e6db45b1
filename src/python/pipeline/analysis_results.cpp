/*
 * Stores the results of passes written in Python in an analysis cache under their holder types,
 * and builds the Python objects for the max-bias and min-value results along with the one readable
 * member of each. The specs maker is a process-wide atomic function pointer: set_model_specs_maker
 * must have run before new_py_model_specs, which faults when it finds no maker.
 */
#include "python/pipeline/analysis_results.hpp"

#include <atomic>

#include "core/model.hpp"
#include "python/bounds/py_bounds.hpp"

namespace ov::py {

void store_python_analysis_result(pipeline::AnalysisCache& cache, std::string key, PyRef obj) {
  // The check runs before insert, so a null object never reaches the cache.
  OV_CHECK(obj, "a Python analysis result must not be null");
  cache.insert(std::move(key), pipeline::CachedResult::of(PythonAnalysisResult(std::move(obj))));
}

void store_python_meta_analysis_result(pipeline::AnalysisCache& cache, std::string key, PyRef obj) {
  OV_CHECK(obj, "a Python meta-analysis result must not be null");
  cache.insert(std::move(key), pipeline::CachedResult::of(PythonMetaAnalysisResult(std::move(obj))));
}

PyResult<PyRef> new_py_max_bias(passes::MaxBias value) { return PyMaxBias::create(value); }

PyResult<PyRef> new_py_min_constraint_values(SharedMinConstraintValues values) {
  OV_CHECK(values != nullptr, "min-value results must not be null");
  return PyMinConstraintValues::create(std::move(values));
}

namespace {

// constinit starts this at nullptr when the program loads, so a read before any set sees no maker
// rather than an undefined value.
constinit std::atomic<ModelSpecsMaker> g_model_specs_maker{nullptr};

}  // namespace

void set_model_specs_maker(ModelSpecsMaker maker) { g_model_specs_maker.store(maker); }

PyResult<PyRef> new_py_model_specs(const core::ModelSpecs& specs) {
  ModelSpecsMaker maker = g_model_specs_maker.load();
  if (maker == nullptr) fault("no maker of PyModelSpecs objects is set");
  return maker(specs);
}

namespace {

// The max-bias value as a Python float.
double max_bias_val(const passes::MaxBias& bias) { return bias.val; }

// A new dict on every read; the map has no order, nor has the dict.
PyResult<PyRef> min_values_vals(const SharedMinConstraintValues& values) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return PyErr::fetch();
  auto* unbounded = reinterpret_cast<PyObject*>(PyUnbounded::type());
  for (const auto& [name, bound] : *values) {
    PyRef key = PyRef::steal(ToPy<std::string_view>::convert(name));
    if (!key) return PyErr::fetch();
    // An unbounded entry maps to the PyUnbounded type object itself, not to an instance. For
    // example, a map {x: unbounded, y: 2.5} reads as {'x': PyUnbounded, 'y': 2.5}.
    PyRef value = bound.unbounded ? PyRef::borrow(unbounded) : PyRef::steal(PyFloat_FromDouble(bound.value));
    if (!value) return PyErr::fetch();
    // PyDict_SetItem takes its own references, so key and value are released when this iteration
    // ends. The first failure returns at once, and the partly filled dict is dropped.
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return PyErr::fetch();
  }
  return dict;
}

const Items<PyMaxBias> kMaxBiasItems{
    Members<PyMaxBias>::getter<&max_bias_val>("val"),
};

const Items<PyMinConstraintValues> kMinValuesItems{
    Members<PyMinConstraintValues>::getter<&min_values_vals>("vals"),
};

}  // namespace
}  // namespace ov::py
