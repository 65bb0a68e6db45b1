/*
 * Gives the built-in pass artifact classes their `serialize`/`deserialize` pair and read-only
 * getters. Classes with content encode through ser::encode_artifact and decode through their own
 * decode function. The Unit classes serialize to empty bytes and deserialize to a new instance
 * whatever bytes arrive. Getters turn the artifact's fields into Python values, and its maps into
 * str-keyed dicts.
 */
#include "python/transform/artifacts.hpp"

#include "python/transform/transpiler_errors.hpp"
#include "python/utilities/encode_args.hpp"
#include "python/utilities/enums.hpp"
#include "transform/builtin_transformation.hpp"

namespace ov::py {
namespace {

template <class Cls, class V>
PyResult<PyRef> serialized(const V& value) {
  auto encoded = ser::encode_artifact(value);
  // An encoding failure is wrapped as External around the encoder's error before it becomes a
  // Python exception.
  if (!encoded.ok()) return transpiler_error_to_pyerr(transpiler::TranspilerError::external(std::move(encoded).error()));
  const auto& bytes = encoded.value();
  PyRef out = PyRef::steal(
      PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size())));
  if (!out) return PyErr::fetch();
  return out;
}

template <class Cls, auto Decode>
PyResult<PyRef> deserialized(PyTypeObject*, Bytes buf) {
  // A decode failure becomes a Python exception here, so `create` only sees a decoded value.
  OV_ASSIGN(auto value, or_raise(transform::artifact_or_error(Decode(byte_view(buf)))));
  return Cls::create(std::move(value));
}

PyResult<PyRef> empty_bytes(const Unit&) {
  PyRef out = PyRef::steal(PyBytes_FromStringAndSize(nullptr, 0));
  if (!out) return PyErr::fetch();
  return out;
}

template <class Cls>
PyResult<PyRef> content_free(PyTypeObject*, Bytes) {
  // The bytes are ignored: any buffer, empty or not, gives a fresh instance.
  return Cls::create(Unit{});
}

template <class Cls>
Item serialize_item() {
  // Chosen at compile time from the payload type, so Unit classes never reach the encoder.
  if constexpr (std::is_same_v<typename Cls::payload_type, Unit>) {
    return Members<Cls>::template method<"serialize()", &empty_bytes>();
  } else {
    return Members<Cls>::template method<"serialize()", &serialized<Cls, typename Cls::payload_type>>();
  }
}

template <class Cls>
Item content_free_deserialize() {
  return Members<Cls>::template class_method<"deserialize(buf)", &content_free<Cls>>();
}

PyResult<PyRef> name_map(const ser::BinarySpinPassArtifact& a) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return PyErr::fetch();
  for (const auto& [old_name, new_name] : a.map) {
    PyRef k = PyRef::steal(PyUnicode_FromStringAndSize(old_name.data(), static_cast<Py_ssize_t>(old_name.size())));
    PyRef v = PyRef::steal(PyUnicode_FromStringAndSize(new_name.data(), static_cast<Py_ssize_t>(new_name.size())));
    // Any failed string or insertion returns the pending error at once; the partial dict is
    // released with its PyRef.
    if (!k || !v || PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return PyErr::fetch();
  }
  return dict;
}

core::Vtype old_vtype(const ser::BinarySpinPassArtifact& a) { return a.old_vtype; }
core::Vtype new_vtype(const ser::BinarySpinPassArtifact& a) { return a.new_vtype; }
bool did_change(const ser::ChangeSensePassArtifact& a) { return a.did_change; }
std::vector<std::string> slackvars(const ser::LeToEqConstraintsArtifact& a) { return a.slackvars; }

// `value` returns a PyResult<PyRef>, so an error from a nested conversion stops the loop and
// propagates.
template <class Map, class ValueFn>
PyResult<PyRef> dict_of(const Map& map, ValueFn value) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return PyErr::fetch();
  for (const auto& [key, item] : map) {
    PyRef k = PyRef::steal(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())));
    if (!k) return PyErr::fetch();
    OV_ASSIGN(auto v, value(item));
    if (PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return PyErr::fetch();
  }
  return dict;
}

// Null means the int constructor failed and left a Python error; otherwise the new reference is
// owned.
PyResult<PyRef> int_object(PyObject* made) {
  if (made == nullptr) return PyErr::fetch();
  return PyRef::steal(made);
}

PyResult<PyRef> varmap(const ser::IntegerToBinaryArtifact& a) {
  // varmap becomes a nested dict: each outer key maps to a dict of its weights as Python ints.
  return dict_of(a.varmap, [](const ser::WeightMap& weights) {
    return dict_of(weights, [](std::int64_t w) {
      return int_object(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(w)));
    });
  });
}

PyResult<PyRef> offsetmap(const ser::IntegerToBinaryArtifact& a) {
  // offsetmap becomes one dict from each key to its offset as a Python int.
  return dict_of(a.offsetmap, [](std::int64_t offset) { return int_object(PyLong_FromLongLong(offset)); });
}

using BS = Members<PyBinarySpinPassArtifact>;
// Content classes get serialize, deserialize through their own decoder, and getters for their
// fields.
const Items<PyBinarySpinPassArtifact> kBinarySpinItems{
    serialize_item<PyBinarySpinPassArtifact>(),
    BS::class_method<"deserialize(buf)",
                     &deserialized<PyBinarySpinPassArtifact, &ser::decode_binary_spin_artifact>>(),
    BS::getter<&name_map>("map"),
    BS::getter<&old_vtype>("old_vtype"),
    BS::getter<&new_vtype>("new_vtype"),
};

using CS = Members<PyChangeSensePassArtifact>;
const Items<PyChangeSensePassArtifact> kChangeSenseItems{
    serialize_item<PyChangeSensePassArtifact>(),
    CS::class_method<"deserialize(buf)",
                     &deserialized<PyChangeSensePassArtifact, &ser::decode_change_sense_artifact>>(),
    CS::getter<&did_change>("did_change"),
};

using IB = Members<PyIntegerToBinaryArtifact>;
const Items<PyIntegerToBinaryArtifact> kIntegerToBinaryItems{
    serialize_item<PyIntegerToBinaryArtifact>(),
    IB::class_method<"deserialize(buf)",
                     &deserialized<PyIntegerToBinaryArtifact, &ser::decode_integer_to_binary_artifact>>(),
    IB::getter<&varmap>("varmap"),
    IB::getter<&offsetmap>("offsetmap"),
};

using LE = Members<PyLeToEqArtifact>;
const Items<PyLeToEqArtifact> kLeToEqItems{
    serialize_item<PyLeToEqArtifact>(),
    LE::class_method<"deserialize(buf)", &deserialized<PyLeToEqArtifact, &ser::decode_le_to_eq_artifact>>(),
    LE::getter<&slackvars>("slackvars"),
};

// The Unit classes get only serialize and deserialize; they have no fields to read.
const Items<PyReduceInvertedBinaryPassArtifact> kReduceItems{
    serialize_item<PyReduceInvertedBinaryPassArtifact>(),
    content_free_deserialize<PyReduceInvertedBinaryPassArtifact>()};
const Items<PyEqualityConstraintsToQuadraticPenaltyArtifact> kPenaltyItems{
    serialize_item<PyEqualityConstraintsToQuadraticPenaltyArtifact>(),
    content_free_deserialize<PyEqualityConstraintsToQuadraticPenaltyArtifact>()};
const Items<PyGeToLeArtifact> kGeToLeItems{serialize_item<PyGeToLeArtifact>(),
                                           content_free_deserialize<PyGeToLeArtifact>()};

}  // namespace
}  // namespace ov::py
