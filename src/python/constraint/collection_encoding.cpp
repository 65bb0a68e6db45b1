// A collection to a blob and back. Encoding holds the designated value's read
// lock (the model's for a view) from the message through compression; the
// bytes object is made after its release. Decoding gives a standalone
// collection in the environment that `env` names or encodes.
#include <cstdint>
#include <optional>

#include "python/constraint/py_constraint_collection.hpp"
#include "python/environment/decode_env_data.hpp"
#include "python/utilities/encode_args.hpp"
#include "serializer/serializer.hpp"

namespace ov::py {
namespace {

using M = Members<PyConstraintCollection>;

PyResult<PyRef> encode(const CollectionContent& self, CompressArg compress, std::optional<std::int32_t> level) {
  auto blob = self.read([&](const core::ConstraintCollection& cc) {
    return ser::encode_constraint_collection(cc, compress.compress, level);
  });
  if (!blob.ok()) return error_to_pyerr(std::move(blob).error());
  const auto& bytes = blob.value();
  PyObject* out = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<Py_ssize_t>(bytes.size()));
  if (out == nullptr) return PyErr::fetch();
  return PyRef::steal(out);
}

PyResult<PyRef> decode(PyTypeObject*, Bytes data, DecodeEnvData env) {
  auto target = environment_of(env);
  if (!target) return std::move(target).error();
  auto read = ser::decode_constraint_collection(
      ser::ByteView(reinterpret_cast<const std::uint8_t*>(data.data.data()), data.data.size()), std::move(*target));
  if (read.is_io_error()) return io_error_to_pyerr(read.io_error().message);
  if (read.is_core_error()) return error_to_pyerr(read.core_error());
  return new_py_constraint_collection(CollectionContent::of(std::move(read).value()));
}

constexpr const char* kEncodeDoc =
    "Serialize the constraint collection to a binary blob.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the binary output. Default is `True`.\n"
    "level : int, optional\n    Compression level. Default is `3`.\n\n"
    "Returns\n-------\nbytes\n    Encoded binary representation of the constraint collection.";

constexpr const char* kDecodeDoc =
    "Reconstruct a constraint collection from encoded bytes.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    The binary blob returned by `encode()`.\n"
    "env : Environment or bytes\n    The environment the constraints belong to, or its encoded form.\n\n"
    "Returns\n-------\nConstraintCollection\n    The decoded constraint collection.\n\n"
    "Raises\n------\nDecodeError\n    If the data is corrupted or incompatible.";

const Items<PyConstraintCollection> kEncodingItems{
    M::method<"encode(compress=True, level=3)", &encode>(kEncodeDoc),
    M::method<"serialize(compress=True, level=3)", &encode>("Alias for `encode()`.\n\nSee `encode()` for details."),
    M::class_method<"decode(data, env)", &decode>(kDecodeDoc),
    M::class_method<"deserialize(data, env)", &decode>("Alias for `decode()`.\n\nSee `decode()` for usage."),
};

}  // namespace
}  // namespace ov::py
