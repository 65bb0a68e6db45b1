// PyTransformationRecord: one run's record, held by value and never changed.
// Mapping a solution back, searching, encoding and decoding all call the
// framework. And the step that gives a failed run's exception its partial
// record as the attribute `record`.
#pragma once

#include "pipeline/record.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

struct PyTransformationRecord : Class<PyTransformationRecord, pipeline::TransformationRecord> {
  static constexpr ClassInfo info{.name = "PyTransformationRecord", .registered = true};
};

// Copy of the record of a PyTransformationRecord (or subclass instance),
// taken under a shared borrow; else the type mismatch.
struct RecordArg {
  pipeline::TransformationRecord value;
};
template <>
struct FromPy<RecordArg> {
  static PyResult<RecordArg> convert(PyObject* obj);
};

// `solution` (a PySolution or subclass instance, else the type mismatch
// noted for "solution") mapped back through `record` into a new PySolution;
// the caller's solution is copied, never changed.
PyResult<PyRef> map_solution_back(const pipeline::TransformationRecord& record, PyObject* solution);

// Sets `exception.record` to a new PyTransformationRecord holding `record`.
PyStatus set_record_attribute(PyObject* exception, pipeline::TransformationRecord record);

// The exception of a failed run's core error; when its innermost error
// carries a record, the exception gets a copy as `record` (a failure to
// attach it is dropped, the exception is raised without it).
PyErr run_error_to_pyerr(CoreError error);

}  // namespace ov::py
