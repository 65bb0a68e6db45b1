/*
 * Makes PyPassContext objects around a read-only analysis cache and answers `require_analysis`
 * from it. A context either shares the run's cache handle or holds its own copy taken at creation.
 * Lookups split keys into four built-in keys, converted into wrapper objects that are made anew on
 * each call, and all other keys, which must hold a stored Python result. Any key that cannot be
 * answered raises the framework's missing-analysis error.
 */
#include "python/pipeline/py_pass_context.hpp"

#include <string>
#include <string_view>

#include "core/model.hpp"
#include "passes/builtin_analysis.hpp"
#include "passes/builtin_ids.hpp"
#include "python/pipeline/analysis_results.hpp"

namespace ov::py {

// A clone is exactly the cache's copy construction, with nothing added.
pipeline::AnalysisCache clone_analysis_cache(const pipeline::AnalysisCache& cache) { return cache; }

// The context holds the handle, so it keeps the cache alive for as long as the context lives.
PyResult<PyRef> new_py_pass_context(SharedAnalysisCache cache) {
  OV_CHECK(cache != nullptr, "a pass context needs a cache");
  return PyPassContext::create(std::move(cache));
}

PyResult<PyRef> new_py_pass_context_snapshot(const pipeline::AnalysisCache& cache) {
  return new_py_pass_context(std::make_shared<const pipeline::AnalysisCache>(clone_analysis_cache(cache)));
}

PyResult<PyRef> new_py_pass_context_of(const pipeline::PassContext& context) {
  // A snapshot copies the cache as it is now, so later writes to the run's cache never show
  // through it.
  if (context.shared) return new_py_pass_context(context.shared);
  return new_py_pass_context_snapshot(context.cache);
}

PyResult<SharedAnalysisCache> FromPy<SharedAnalysisCache>::convert(PyObject* obj) {
  if (!PyPassContext::check(obj)) return not_an_instance(obj, "PyPassContext");
  // The returned handle shares ownership with the context's payload.
  return PyPassContext::payload(obj);
}

namespace {

using pipeline::CachedResult;

PyErr missing_analysis(std::string_view key) {
  // Converted directly from the transpiler error, so the exception carries no record.
  return error_to_pyerr(
      pipeline::transpiler_error_into_core_error(pipeline::TranspilerError::missing_analysis(std::string(key))));
}

// A built-in result of its own type, converted; null when the key holds
// none (absent, or a result of another type).
PyResult<PyRef> builtin_result(std::string_view key, const CachedResult* found) {
  if (found == nullptr) return PyRef();
  // Each built-in key accepts only its own result type. kSpecs holding a MaxBias gives null, which
  // require_analysis then reports as missing.
  if (key == passes::ids::kSpecs) {
    const auto* specs = found->get_if<core::ModelSpecs>();
    return specs ? new_py_model_specs(*specs) : PyRef();
  }
  if (key == passes::ids::kMaxBias) {
    const auto* bias = found->get_if<passes::MaxBias>();
    return bias ? new_py_max_bias(*bias) : PyRef();
  }
  if (key == passes::ids::kCheckSpecs) {
    // The check result has no data; None is a non-null reference, so it stays distinct from the
    // null that means missing.
    return found->get_if<passes::CheckPassed>() ? PyRef::none() : PyRef();
  }
  // Only kMinValueForConstraint reaches this point, because this function is called for the four
  // built-in keys alone.
  const auto* values = found->get_if<passes::MinConstraintValues>();
  if (values == nullptr) return PyRef();
  // The cached map never changes: the result object shares it.
  return new_py_min_constraint_values(SharedMinConstraintValues(found->value, values));
}

bool is_builtin_key(std::string_view key) {
  return key == passes::ids::kSpecs || key == passes::ids::kMaxBias ||
         key == passes::ids::kCheckSpecs || key == passes::ids::kMinValueForConstraint;
}

PyResult<PyRef> require_analysis(const SharedAnalysisCache& cache, std::string_view key) {
  const CachedResult* found = cache->get(key);
  if (is_builtin_key(key)) {
    auto converted = builtin_result(key, found);
    // A conversion error is raised as it is; only a null answer becomes missing.
    if (!converted) return converted;
    if (!*converted) return missing_analysis(key);
    return converted;
  }
  if (found != nullptr) {
    // The stored object itself is returned, so repeated calls give the same object.
    if (const auto* held = found->get_if<PythonAnalysisResult>()) return PyRef::borrow(held->get());
    if (const auto* held = found->get_if<PythonMetaAnalysisResult>()) return PyRef::borrow(held->get());
  }
  return missing_analysis(key);
}

// `PyPassContext()` from Python gets an empty cache, on which every lookup raises missing.
SharedAnalysisCache new_context() { return std::make_shared<const pipeline::AnalysisCache>(); }

using M = Members<PyPassContext>;

const Items<PyPassContext> kPassContextItems{
    M::constructor<"__new__()", &new_context>(),
    M::method<"require_analysis(key)", &require_analysis>(
        "Resolve an analysis result by key and convert it to a Python object.\n\n"
        "Built-in analyses have dedicated wrapper types so Python code sees a\n"
        "stable API. For adapter-based analyses, the method falls back to the\n"
        "erased result objects stored under their dynamic keys."),
};

}  // namespace
}  // namespace ov::py
