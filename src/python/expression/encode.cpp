// Expressions to blobs and back. A decoded expression lives in the environment
// the caller gives, or in a new one decoded from an environment blob; its
// indices are taken as they stand, so every later lookup checks them.
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "python/utilities/union_error.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/py_expression.hpp"
#include "python/utilities/encode_args.hpp"
#include "serializer/serializer.hpp"

namespace ov::py {

// The `env` argument of the decoders: an environment, or the blob of one.
struct DecodeEnvData {
  std::variant<core::SharedEnvironment, Bytes> value;
};

template <>
struct FromPy<DecodeEnvData> {
  static PyResult<DecodeEnvData> convert(PyObject* obj) {
    auto env = FromPy<core::SharedEnvironment>::convert(obj);
    if (env) return DecodeEnvData{std::move(*env)};
    auto bytes = FromPy<Bytes>::convert(obj);
    if (bytes) return DecodeEnvData{*bytes};
    PyErr as_env = std::move(env).error();
    PyErr as_bytes = std::move(bytes).error();
    return union_extraction_error("DecodeEnvData", {{"Env", &as_env}, {"Bytes", &as_bytes}});
  }
};

namespace {

using M = Members<PyExpression>;

ser::ByteView view_of(const Bytes& data) {
  return ser::ByteView(reinterpret_cast<const std::uint8_t*>(data.data.data()), data.data.size());
}

// A failed read: decompression is the interpreter's OSError, the rest the
// mapped core error.
template <class T>
PyErr read_error(const ser::ReadResult<T>& read) {
  if (read.is_io_error()) return PyErr(exc_OSError, read.io_error().message);
  return error_to_pyerr(read.core_error());
}

PyResult<PyRef> encode(const ExprContent& self, CompressArg compress, std::optional<std::int32_t> level) {
  auto blob = self.read([&](const core::Expression& e) {
    return ser::encode_expression(e, compress.compress, level);
  });
  if (!blob.ok()) return error_to_pyerr(std::move(blob).error());
  const auto& bytes = blob.value();
  PyObject* out = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<Py_ssize_t>(bytes.size()));
  if (out == nullptr) return PyErr::fetch();
  return PyRef::steal(out);
}

// The given environment itself, or a new one from its blob on every call.
PyResult<core::SharedEnvironment> decode_target(DecodeEnvData env) {
  if (auto* given = std::get_if<core::SharedEnvironment>(&env.value)) return std::move(*given);
  auto read = ser::decode_environment(view_of(std::get<Bytes>(env.value)));
  if (!read.ok()) return read_error(read);
  return core::SharedEnvironment(std::move(read).value());
}

PyResult<ExprContent> decode(PyTypeObject*, Bytes data, DecodeEnvData env) {
  auto target = decode_target(std::move(env));
  if (!target) return std::move(target).error();
  auto read = ser::decode_expression(view_of(data), std::move(*target));
  if (!read.ok()) return read_error(read);
  return ExprContent::of(std::move(read).value());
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
