// Expressions to blobs and back. A decoded expression lives in the environment
// the caller gives, or in a new one decoded from an environment blob; its
// indices are taken as they stand, so every later lookup checks them.
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "python/environment/decode_env_data.hpp"
#include "python/expression/py_expression.hpp"
#include "python/utilities/encode_args.hpp"
#include "serializer/serializer.hpp"

namespace ov::py {

namespace {

using M = Members<PyExpression>;

// Runs the serializer under the expression's read lock and wraps its output in a bytes object;
// compress and level pass through unchanged, and level stays unset when the caller omits it.
PyResult<PyRef> encode(const ExprContent& self, CompressArg compress, std::optional<std::int32_t> level) {
  return bytes_object(self.read([&](const core::Expression& e) {
    return ser::encode_expression(e, compress.compress, level);
  }));
}

// The class argument is unused. The target environment is resolved first, so an unusable
// environment argument fails before the expression data is read; read_outcome turns the
// serializer's outcome into a Python result before the expression is wrapped.
PyResult<ExprContent> decode(PyTypeObject*, Bytes data, DecodeEnvData env) {
  OV_ASSIGN(auto target, environment_of(env));
  OV_ASSIGN(auto read, read_outcome(ser::decode_expression(byte_view(data), std::move(target))));
  return ExprContent::of(std::move(read));
}

constexpr const char* kEncodeDoc =
    "Serialize the expression into a compact binary format.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the binary output. Default is `True`.\n"
    "level : int, optional\n    Compression level (e.g., from 0 to 9). Default is `3`.\n\n"
    "Returns\n-------\nbytes\n    Encoded binary representation of the expression.";

constexpr const char* kDecodeDoc =
    "Reconstruct an expression from encoded bytes.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    The binary data returned from `Expression.encode()`.\n"
    "env : Environment | bytes\n    The environment the expression belongs to, or an encoded environment.\n\n"
    "Returns\n-------\nExpression\n    The decoded expression.\n\n"
    "Raises\n------\nDecodeError\n    If decoding fails due to corruption or incompatibility.";

// encode and serialize bind the same function, as do decode and deserialize, so each alias behaves
// exactly like its primary name; the aliases carry only a short docstring that points back to it.
const Items<PyExpression> kEncodeItems{
    M::method<"encode(compress=True, level=3)", &encode>(kEncodeDoc),
    M::method<"serialize(compress=True, level=3)", &encode>(
        "Alias for `encode()`.\n\nSee `encode()` for full documentation."),
    M::class_method<"decode(data, env)", &decode>(kDecodeDoc),
    M::class_method<"deserialize(data, env)", &decode>(
        "Alias for `decode()`.\n\nSee `decode()` for full documentation."),
};

}  // namespace
}  // namespace ov::py
