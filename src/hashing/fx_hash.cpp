/*
 * Computes the byte-string hash behind FxHasher::write_bytes from fixed constants only. Inputs of
 * 16 bytes or fewer are read as one or two possibly overlapping words; longer inputs are folded 16
 * bytes at a time through two lanes, and the input length is xored into the final mix.
 */
#include "hashing/fx_hash.hpp"

namespace ov::hashing {
namespace {

constexpr std::uint64_t kSeed0 = 0x243f6a8885a308d3ULL;
constexpr std::uint64_t kSeed1 = 0x13198a2e03707344ULL;
constexpr std::uint64_t kBlockKey = 0xa4093822299f31d0ULL;

// Little-endian reads, independent of the host's byte order.
std::uint64_t read_u64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint64_t read_u32(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The full 128-bit product, with its high and low halves xored into 64 bits.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
}

}  // namespace

std::uint64_t fx_byte_hash(std::span<const unsigned char> bytes) {
  const unsigned char* b = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t s0 = kSeed0;
  std::uint64_t s1 = kSeed1;
  if (n <= 16) {
    if (n >= 8) {
      s0 ^= read_u64(b);
      s1 ^= read_u64(b + n - 8);
    } else if (n >= 4) {
      s0 ^= read_u32(b);
      s1 ^= read_u32(b + n - 4);
    } else if (n > 0) {
      s0 ^= b[0];
      s1 ^= (static_cast<std::uint64_t>(b[n - 1]) << 8) | b[n / 2];
    }
  } else {
    // Each pass mixes one block into the second lane and moves the old second lane to the first.
    // For n = 20 only off = 0 runs, and the tail then reads bytes 4..19, which overlap that block.
    for (std::size_t off = 0; off < n - 16; off += 16) {
      const std::uint64_t x = read_u64(b + off);
      const std::uint64_t y = read_u64(b + off + 8);
      const std::uint64_t t = mix(s0 ^ x, kBlockKey ^ y);
      s0 = s1;
      s1 = t;
    }
    s0 ^= read_u64(b + n - 16);
    s1 ^= read_u64(b + n - 8);
  }
  return mix(s0, s1) ^ n;
}

}  // namespace ov::hashing
