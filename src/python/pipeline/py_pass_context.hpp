// PyPassContext: the read-only Python view of a snapshot of an analysis
// cache. Hooks of passes written in Python, if-else conditions and finished
// runs hand one out; `require_analysis(key)` reads a result from it.
//
// Promises:
//  - A context never changes: nothing writes a cache once a context holds
//    it, so reading it takes no lock. Copies (clone_analysis_cache) copy the
//    keys and share the result values.
//  - `require_analysis` answers the four built-in keys only from a result of
//    their own type, as a new object each call (None for the specs check);
//    every other key only from a holder of a Python result, as that very
//    object. Anything else is PyTransformError "transformation error:
//    missing analysis pass '{key}'", without a record.
#pragma once

#include <memory>

#include "pipeline/plan.hpp"
#include "python/bind/bind.hpp"
#include "python/pipeline/held_objects.hpp"

namespace ov::py {

using SharedAnalysisCache = std::shared_ptr<const pipeline::AnalysisCache>;

struct PyPassContext : Class<PyPassContext, SharedAnalysisCache> {
  static constexpr ClassInfo info{
      .name = "PyPassContext", .doc = "PyPassContext()\n--\n\n", .subclassable = true, .registered = true};
  static int traverse_payload(const SharedAnalysisCache& c, visitproc visit, void* arg) {
    return c && c.use_count() == 1 ? traverse_cache(*c, visit, arg) : 0;
  }
  static void clear_payload(SharedAnalysisCache& c) {
    if (c && c.use_count() == 1) clear_cache(*c);
  }
};

// The keys copied, the result values shared.
pipeline::AnalysisCache clone_analysis_cache(const pipeline::AnalysisCache& cache);

// A new PyPassContext around `cache` (not null).
PyResult<PyRef> new_py_pass_context(SharedAnalysisCache cache);

// A context around a copy of `cache` as it is now.
PyResult<PyRef> new_py_pass_context_snapshot(const pipeline::AnalysisCache& cache);

// The context a hook or a condition gets: one sharing the run's cache by its
// handle when the context has one (the run copies the cache before it next
// writes while the hook keeps it), else a snapshot.
PyResult<PyRef> new_py_pass_context_of(const pipeline::PassContext& context);

// An instance of PyPassContext or a subclass (no private-attribute
// fallback); else TypeError "'{}' object is not an instance of 'PyPassContext'".
template <>
struct FromPy<SharedAnalysisCache> {
  static PyResult<SharedAnalysisCache> convert(PyObject* obj);
};

}  // namespace ov::py
