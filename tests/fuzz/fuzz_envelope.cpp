// The envelope: version and compression layers, nested payloads and the zstd
// decoder, the last also under small limits so that the counting decoder and
// the refusal of a content past the limit are reached.
#include <algorithm>

#include "fuzz_support.hpp"
#include "serializer/envelope.hpp"

namespace {

using namespace ov;
using fuzz::require;

bool same_bytes(ser::ByteView a, ser::ByteView b) { return std::ranges::equal(a, b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ser::ByteView in(data, size);

  auto owned = ser::decode_compressed(ser::decode_versioned(in));
  ser::DecompressedBytes storage;
  auto borrowed = ser::decode_compressed_view(ser::decode_versioned_view(in), storage);
  require(owned.ok() == borrowed.ok(), "owned and borrowed readings agree on success");
  if (owned.ok()) {
    require(owned.value().tag == borrowed.value().tag, "owned and borrowed tags agree");
    require(same_bytes(owned.value().data, borrowed.value().data),
            "owned and borrowed payloads agree");
  }
  (void)ser::decode_versioned(ser::open_nested(in).data);

  constexpr std::size_t kLimit = std::size_t{1} << 16;
  constexpr std::size_t kMeasureAbove = std::size_t{1} << 12;
  auto capped = ser::zstd_decompress(in, kLimit, kMeasureAbove);
  auto plain = ser::zstd_decompress(in);
  if (capped.ok()) {
    require(capped.value().size() <= kLimit, "a capped output stays within its limit");
    require(plain.ok() && same_bytes(plain.value().view(), capped.value().view()),
            "the cap does not change what is decoded");
  } else if (plain.ok()) {
    require(plain.value().size() > kLimit, "only a content past the cap is refused under it");
  }
  return 0;
}
