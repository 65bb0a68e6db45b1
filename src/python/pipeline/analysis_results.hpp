// Analysis results as Python sees them: the classes of the max-bias and
// min-value results, the holders under which passes written in Python keep
// their results in an analysis cache, and the maker of the specs result.
//
// Results are immutable: the result objects have no setters, and nothing
// writes a cache once a pass context holds it.
#pragma once

#include <memory>
#include <string>

#include "passes/max_bias/max_bias.hpp"
#include "passes/min_value_for_constraint/min_value_for_constraint.hpp"
#include "pipeline/plan.hpp"
#include "python/bind/bind.hpp"

namespace ov::core {
struct ModelSpecs;
}  // namespace ov::core

namespace ov::py {

// No docstring, no constructor, no subclasses: made by the analyses only.
struct PyMaxBias : Class<PyMaxBias, passes::MaxBias> {
  static constexpr ClassInfo info{.name = "PyMaxBias", .registered = true};
};

using SharedMinConstraintValues = std::shared_ptr<const passes::MinConstraintValues>;

struct PyMinConstraintValues : Class<PyMinConstraintValues, SharedMinConstraintValues> {
  static constexpr ClassInfo info{.name = "PyMinConstraintValues", .registered = true};
};

// One reference to a Python object inside the framework's values (a pass
// written in Python, its result, an if-else condition), released when the
// holder goes: at once inside a call of the module, otherwise queued until
// the next one (release_ref).
class PythonObjectHolder {
 public:
  explicit PythonObjectHolder(PyRef obj) : obj_(obj.release()) {}
  PythonObjectHolder(PythonObjectHolder&& o) noexcept : obj_(std::exchange(o.obj_, nullptr)) {}
  PythonObjectHolder& operator=(PythonObjectHolder&&) = delete;
  ~PythonObjectHolder() { release_ref(obj_); }
  // Borrowed; never null.
  PyObject* get() const { return obj_; }
  // The collector's clear of a value nobody else can reach: the reference
  // becomes one to None, so the (immutable) value around it stays whole.
  void clear() const { Py_SETREF(obj_, Py_NewRef(Py_None)); }

 private:
  mutable PyObject* obj_;
};

// The two kinds of holder are distinct types: a cache lookup tells them
// apart by exact type, as it does the built-in results.
struct PythonAnalysisResult : PythonObjectHolder {
  using PythonObjectHolder::PythonObjectHolder;
};
struct PythonMetaAnalysisResult : PythonObjectHolder {
  using PythonObjectHolder::PythonObjectHolder;
};

// Store `obj` under `key`, replacing (and releasing) what the key held.
// `obj` must not be null.
void store_python_analysis_result(pipeline::AnalysisCache& cache, std::string key, PyRef obj);
void store_python_meta_analysis_result(pipeline::AnalysisCache& cache, std::string key, PyRef obj);

PyResult<PyRef> new_py_max_bias(passes::MaxBias value);
PyResult<PyRef> new_py_min_constraint_values(SharedMinConstraintValues values);

// Makes a new PyModelSpecs holding a copy of `specs`. The class lives with
// the models; its file sets the maker while the module loads. Making specs
// with no maker set is a fault.
using ModelSpecsMaker = PyResult<PyRef> (*)(const core::ModelSpecs& specs);
void set_model_specs_maker(ModelSpecsMaker maker);
PyResult<PyRef> new_py_model_specs(const core::ModelSpecs& specs);

}  // namespace ov::py
