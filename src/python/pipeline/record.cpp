/*
 * Gives PyTransformationRecord its Python members and attaches partial records to the exceptions
 * of failed runs. Each member receives the held record by const reference and forwards it to a
 * framework call. Framework errors are raised through transpiler_error_to_pyerr or or_raise.
 * run_error_to_pyerr copies a record out of the error before the exception is built, then sets
 * that copy on the exception.
 */
#include "python/pipeline/record.hpp"

#include <cstdint>
#include <optional>

#include "pipeline/registry.hpp"
#include "python/errors/error_map.hpp"
#include "python/pipeline/entry.hpp"
#include "python/pipeline/pipeline_errors.hpp"
#include "python/solution/py_solution.hpp"
#include "python/utilities/encode_args.hpp"
#include "serializer/record_message.hpp"
#include "util/lower_case.hpp"

namespace ov::py {

using pipeline::TransformationRecord;
using pipeline::TranspilerError;

namespace {

PyResult<PyRef> entries(const TransformationRecord& record) {
  // The list is sized first and each slot then filled. PyList_SET_ITEM steals the reference, hence
  // release(). If an entry fails, the partly filled list is dropped, and its empty slots are null,
  // which list deallocation allows.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(record.entries.size())));
  if (!list) return PyErr::fetch();
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    OV_ASSIGN(auto entry, entry_object(record.entries[i]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), entry.release());
  }
  return list;
}

PyResult<PyRef> encode(const TransformationRecord& record, CompressArg compress, std::optional<std::int32_t> level) {
  // The compress flag and the optional level are passed through unchanged; the signature defaults
  // are compress=True and level=3.
  return bytes_object(ser::encode_record_blob(record, compress.compress, level));
}

// The class argument is ignored: decoding through a subclass still gives a base
// PyTransformationRecord. A failed decode is raised through read_outcome.
PyResult<PyRef> decode(PyTypeObject*, Bytes data) {
  OV_ASSIGN(auto read, read_outcome(ser::decode_record_blob(byte_view(data))));
  return PyTransformationRecord::create(std::move(read));
}

PyResult<PyRef> find(const TransformationRecord& record, std::string query, bool exact) {
  // An empty query is refused before any search, and the error carries no query text.
  if (query.empty()) return transpiler_error_to_pyerr(TranspilerError::query_failed("must not be empty", std::nullopt));
  const pipeline::PassEntry* found =
      exact ? record.find_exact(query) : record.find_partial(util::full_lower_case(query));
  if (found == nullptr) {
    // The message names the search mode, and the error carries the query.
    return transpiler_error_to_pyerr(TranspilerError::query_failed(
        exact ? "no exact entry match found" : "no partial entry match found", std::move(query)));
  }
  return entry_object(*found);
}

using M = Members<PyTransformationRecord>;
const Items<PyTransformationRecord> kRecordItems{
    M::getter<&entries>("entries"),
    M::method<"backward(solution)", &map_solution_back>(),
    M::method<"encode(compress=True, level=3)", &encode>(),
    M::class_method<"decode(data)", &decode>(),
    M::method<"find(query, exact)", &find>(),
};

}  // namespace

PyResult<RecordArg> FromPy<RecordArg>::convert(PyObject* obj) {
  if (!PyTransformationRecord::check(obj)) return not_an_instance(obj, "PyTransformationRecord");
  // The shared borrow is held only while the payload is copied into RecordArg; the guard releases
  // it when the function returns, and later use never touches the object.
  BorrowGuard<Borrow::Shared> guard;
  if (!BorrowGuard<Borrow::Shared>::take(PyTransformationRecord::borrow_flag(obj), guard)) {
    return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  }
  return RecordArg{PyTransformationRecord::payload(obj)};
}

PyResult<PyRef> map_solution_back(const TransformationRecord& record, PyObject* solution) {
  auto checked = downcast_solution(solution);
  // A wrong type gets the note "solution".
  if (!checked) return detail::with_note(std::move(checked).error(), "solution");
  // The solution is copied inside its payload's read, and record_backward works on that copy, so
  // the caller's solution is never changed.
  core::Solution copy = PySolution::payload(*checked).read([](const core::Solution& s) { return s; });
  OV_ASSIGN(auto mapped, or_raise(pipeline::record_backward(record, std::move(copy))));
  return new_py_solution(std::move(mapped));
}

PyStatus set_record_attribute(PyObject* exception, TransformationRecord record) {
  // A failure to create the object or to set the attribute is returned as the error.
  OV_ASSIGN(auto object, PyTransformationRecord::create(std::move(record)));
  if (PyObject_SetAttrString(exception, "record", object.get()) < 0) return PyErr::fetch();
  return Unit{};
}

PyErr run_error_to_pyerr(CoreError error) {
  const CoreError* innermost = &error;
  while (innermost->kind() == ErrorKind::WithCause && innermost->inner() != nullptr) innermost = innermost->inner();
  std::optional<TransformationRecord> copy;
  if ((innermost->kind() == ErrorKind::Transformation || innermost->kind() == ErrorKind::Infeasible) &&
      innermost->record() != nullptr) {
    // The record is copied only when the erased value is recognised as a TransformationRecord, and
    // before `error` is moved away, since the error owns the record.
    if (const TransformationRecord* held = pipeline::erased_record_value(*innermost->record())) copy = *held;
  }
  // The attribute can only be set once the exception exists, which is why materialize is called
  // afterwards.
  PyErr err = error_to_pyerr(std::move(error));
  if (copy) {
    auto attached = set_record_attribute(err.materialize(), std::move(*copy));
    (void)attached;  // raised without the attribute
  }
  return err;
}

}  // namespace ov::py
