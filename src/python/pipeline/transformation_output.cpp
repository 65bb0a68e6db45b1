/*
 * Exposes the parts of a finished run's output to Python as read-only attributes, each read
 * building a new object from a copy of the held value, and provides the checked downcast for
 * Python objects of this type.
 */
#include "python/pipeline/transformation_output.hpp"

#include <memory>

#include "python/model/py_model.hpp"
#include "python/pipeline/py_pass_context.hpp"
#include "python/pipeline/record.hpp"

namespace ov::py {

PyResult<PyObject*> downcast_transformation_output(PyObject* obj) {
  if (!PyTransformationOutput::check(obj)) return not_an_instance(obj, "PyTransformationOutput");
  return obj;
}

namespace {

// Each read clones the held model, so edits made through one returned model never change the held
// model or what a later read returns.
ModelHandles model(const TransformationOutput& out) { return share_model(clone_model(out.model)); }

New<PyTransformationRecord> record(const TransformationOutput& out) { return {out.record}; }

PyResult<PyRef> context(const TransformationOutput& out) {
  // The cache is cloned into a new const shared cache, so each context handed out stands apart
  // from out.context.
  return new_py_pass_context(std::make_shared<const pipeline::AnalysisCache>(clone_analysis_cache(out.context)));
}

using M = Members<PyTransformationOutput>;
const Items<PyTransformationOutput> kItems{
    M::getter<&model>("model", "Return the transformed model."),
    M::getter<&record>("record", "Return the transformation record used for backwards mapping."),
    M::getter<&context>("context", "Return the analysis context accumulated while running the pipeline."),
};

}  // namespace
}  // namespace ov::py
