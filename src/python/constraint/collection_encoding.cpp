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
  return bytes_object(self.read([&](const core::ConstraintCollection& cc) {
    return ser::encode_constraint_collection(cc, compress.compress, level);
  }));
}

PyResult<PyRef> decode(PyTypeObject*, Bytes data, DecodeEnvData env) {
  OV_ASSIGN(auto target, environment_of(env));
  OV_ASSIGN(auto read, read_outcome(ser::decode_constraint_collection(byte_view(data), std::move(target))));
  return new_py_constraint_collection(CollectionContent::of(std::move(read)));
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
