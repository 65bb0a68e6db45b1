/*
 * Turns an erased artifact back into a Python wrapper object. `restore` compares the artifact's
 * type tag with each row of a table, and the matching row either decodes the payload into its
 * wrapper class or declines. The first row that gives a result wins; if none does, the caller gets
 * a single Internal error naming the tag. Adapter artifacts go through restore_checked_adapter.
 * restore_adapter_artifact imports the artifact class's module and calls that class's
 * `deserialize` on the payload bytes.
 */
#include "python/transform/restore.hpp"

#include "python/transform/artifacts.hpp"
#include "python/transform/backwards.hpp"
#include "python/transform/entry.hpp"
#include "python/utilities/encode_args.hpp"
#include "serializer/artifact_messages.hpp"
#include "transform/builtin_ids.hpp"

namespace ov::py {

namespace {

// A new str built from the view's bytes; on failure the reference is null and the interpreter's
// error is set, which every caller fetches.
PyRef text(std::string_view s) {
  return PyRef::steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

PyResult<PyRef> deserialized(const transform::AdapterBlob& blob) {
  auto module = import_module(blob.artifact_class.module);
  if (!module) return std::move(module).error();
  PyRef name = text(blob.artifact_class.qualname);
  if (!name) return PyErr::fetch();
  // The qualname is looked up as one attribute of the module, so a dotted name such as
  // "Outer.Inner" is not split and fails here.
  PyRef cls = PyRef::steal(PyObject_GetAttr(module->get(), name.get()));
  if (!cls) return PyErr::fetch();
  PyRef payload = PyRef::steal(
      PyBytes_FromStringAndSize(blob.payload.data(), static_cast<Py_ssize_t>(blob.payload.size())));
  if (!payload) return PyErr::fetch();
  // The "O" format passes the payload bytes as the single argument, and the method is found by
  // attribute lookup on the class.
  PyRef result = PyRef::steal(PyObject_CallMethod(cls.get(), "deserialize", "O", payload.get()));
  if (!result) return PyErr::fetch();
  return result;
}

namespace ids = transform::ids;
using transpiler::ErasedArtifact;

// A view of the artifact's own bytes, not a copy, so it is valid only while `a` lives.
ser::ByteView view_of(const ErasedArtifact& a) { return ser::ByteView(a.data.data(), a.data.size()); }

// The artifact class's object for a decodable payload; null when it does not decode.
template <class Cls, auto Decode>
std::optional<PyResult<PyRef>> decoded(const ErasedArtifact& a) {
  auto read = Decode(view_of(a));
  // A payload that does not decode gives no value rather than an error, so restore moves on; a
  // failure of `create` is returned as is.
  if (!read.ok()) return std::nullopt;
  return Cls::create(std::move(read).value());
}

template <class Cls>
std::optional<PyResult<PyRef>> content_free(const ErasedArtifact&) {
  // The data is ignored and a value is always returned, so a row of this kind always ends the
  // search for its tag.
  return Cls::create(NoContent{});
}

// The le-to-eq pass files its artifact under the penalty pass's tag, so that
// tag gives the le-to-eq artifact when the data is one, else the penalty's.
std::optional<PyResult<PyRef>> penalty_or_le_to_eq(const ErasedArtifact& a) {
  // Empty data skips the le-to-eq decode. A non-empty payload that fails to decode also falls
  // through to the content-free penalty artifact.
  if (!a.data.empty()) {
    if (auto le = decoded<PyLeToEqArtifact, &ser::decode_le_to_eq_artifact>(a)) return le;
  }
  return content_free<PyEqualityConstraintsToQuadraticPenaltyArtifact>(a);
}

std::optional<PyResult<PyRef>> adapter(const ErasedArtifact& a) {
  auto restored = restore_checked_adapter(a);
  // The check's own error is dropped; restore then reports its generic text.
  if (!restored.ok()) return std::nullopt;
  return PyTransformationPassAdapterArtifact::create(std::move(restored).value().artifact);
}

// A table row: `make` returns no value to decline, or a result that may itself be a Python error.
struct Row {
  std::string_view tag;
  std::optional<PyResult<PyRef>> (*make)(const ErasedArtifact&);
};

// Tags are compared before anything is decoded; the first row that decodes wins.
constexpr Row kRows[] = {
    {ids::kBinarySpin, &decoded<PyBinarySpinPassArtifact, &ser::decode_binary_spin_artifact>},
    {ids::kChangeSense, &decoded<PyChangeSensePassArtifact, &ser::decode_change_sense_artifact>},
    {ids::kEqualityPenalty, &penalty_or_le_to_eq},
    {ids::kGeToLe, &content_free<PyGeToLeArtifact>},
    {ids::kIntegerToBinary, &decoded<PyIntegerToBinaryArtifact, &ser::decode_integer_to_binary_artifact>},
    {ids::kLeToEq, &decoded<PyLeToEqArtifact, &ser::decode_le_to_eq_artifact>},
    {ids::kReduceInvertedBinary, &content_free<PyReduceInvertedBinaryPassArtifact>},
    {ids::kPyAdapterArtifact, &adapter},
};

PyResult<PyRef> restore(const ErasedArtifact& erased) {
  ErasedArtifact copy = erased;
  // This is a linear scan, and rows whose tag differs are skipped without touching the data.
  for (const Row& row : kRows) {
    if (row.tag != copy.type_tag) continue;
    if (auto made = row.make(copy)) return std::move(*made);
  }
  // Every row's own failure is dropped: one text for all, no cause.
  return error_to_pyerr(CoreError(ErrorKind::Internal, "failed to restore artifact for tag: " + copy.type_tag));
}

using M = Members<PyErasedArtifact>;
// Binds `restore` as the argument-free Python method restore() of PyErasedArtifact.
const Items<PyErasedArtifact> kRestoreItems{
    M::method<"restore()", &restore>(
        "Restore the erased artifact into the first supported concrete Python wrapper.\n\n"
        "This mirrors the currently registered built-in transformation artifacts as\n"
        "well as Python-defined transformation adapters."),
};

// The adapter artifact class is registered with no members, so Python code cannot reach the object
// it holds.
const Items<PyTransformationPassAdapterArtifact> kAdapterItems{};

}  // namespace

PyResult<PyRef> import_module(std::string_view name) {
  PyRef module_name = text(name);
  if (!module_name) return PyErr::fetch();
  PyRef module = PyRef::steal(PyImport_Import(module_name.get()));
  if (!module) return PyErr::fetch();
  return module;
}

// A Python failure is converted to a core error and wrapped as External; a success passes the
// object through unchanged.
transpiler::TResult<PyRef> restore_adapter_artifact(const transform::AdapterBlob& blob) {
  auto artifact = deserialized(blob);
  if (!artifact) return transpiler::TranspilerError::external(pyerr_to_core_error(std::move(artifact).error()));
  return std::move(*artifact);
}

}  // namespace ov::py
