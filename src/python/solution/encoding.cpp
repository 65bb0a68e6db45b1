// Solutions to bytes and back: the versioned solution blob, zstd-compressed
// unless asked otherwise. Decoding always gives a plain PySolution.
#include <cstdint>
#include <optional>

#include "python/solution/py_solution.hpp"
#include "python/utilities/encode_args.hpp"
#include "serializer/serializer.hpp"

namespace ov::py {
namespace {

PyResult<PyRef> encode(const SharedSolution& self, CompressArg compress, std::optional<std::int32_t> level) {
  return bytes_object(
      self.read([&](const core::Solution& s) { return ser::encode_solution(s, compress.compress, level); }));
}

PyResult<PyRef> decode(PyTypeObject*, Bytes data) {
  OV_ASSIGN(auto read, read_outcome(ser::decode_solution(byte_view(data))));
  return new_py_solution(std::move(read));
}

using M = Members<PySolution>;

const Items<PySolution> kEncodingItems{
    M::method<"encode(compress=True, level=3)", &encode>(),
    M::method<"serialize(compress=True, level=3)", &encode>(
        "Alias for `encode()`.\n\nSee `encode()` for full documentation."),
    M::class_method<"decode(data)", &decode>(),
    M::class_method<"deserialize(data)", &decode>("Alias for `decode()`.\n\nSee `decode()` for full documentation."),
};

}  // namespace
}  // namespace ov::py
