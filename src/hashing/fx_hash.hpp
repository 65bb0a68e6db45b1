// The Fx hasher of the content hash: fixed constants only, so a value is the
// same in every process and on every run.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace ov::hashing {

inline constexpr std::uint64_t kFxMultiplier = 0xf1357aea2e62a9c5ULL;

// Hash of a byte string: two seeded lanes, 16-byte blocks folded by a
// 128-bit multiply, the tail read as (possibly overlapping) words.
std::uint64_t fx_byte_hash(std::span<const unsigned char> bytes);
inline std::uint64_t fx_byte_hash(std::string_view s) {
  return fx_byte_hash(
      std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(s.data()), s.size()));
}

class FxHasher {
 public:
  // h <- (h + x) * K, wrapping.
  void write_u64(std::uint64_t x) { h_ = (h_ + x) * kFxMultiplier; }
  void write_f64(double x) { write_u64(std::bit_cast<std::uint64_t>(x)); }
  void write_bytes(std::string_view bytes) { write_u64(fx_byte_hash(bytes)); }
  // A name: its byte length, then its bytes.
  void write_name(std::string_view name) {
    write_u64(name.size());
    write_bytes(name);
  }
  // A tag: the bytes of the word, without a length.
  void write_tag(std::string_view tag) { write_bytes(tag); }

  std::uint64_t state() const { return h_; }
  std::uint64_t finish() const { return std::rotl(h_, 26); }

 private:
  std::uint64_t h_ = 0;
};

}  // namespace ov::hashing
