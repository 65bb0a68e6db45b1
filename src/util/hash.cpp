/*
 * Implements the keyed hashes declared in the header. HashKeys::fresh hands out per-thread key
 * pairs. siphash13 runs the SipHash-1-3 round schedule over a four-word state, and hash_indices
 * folds 32-bit indices through keyed_mix, starting from the list length.
 */
#include "util/hash.hpp"

#include <cstring>

#include "util/random.hpp"

namespace ov::util {
namespace {

struct ThreadSeed {
  std::uint64_t k0;
  std::uint64_t k1;
  // Runs once per thread, on that thread's first fresh() call, and fills both keys from the system
  // random source.
  ThreadSeed() {
    std::uint64_t buf[2];
    system_random_bytes(buf, sizeof buf);
    k0 = buf[0];
    k1 = buf[1];
  }
};

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

}  // namespace

HashKeys HashKeys::fresh() {
  thread_local ThreadSeed seed;
  HashKeys keys{seed.k0, seed.k1};
  // Each call returns the current pair and then bumps k0, so successive maps on one thread get
  // distinct keys without drawing new random bytes.
  seed.k0 += 1;
  return keys;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) {
  const auto* p = static_cast<const unsigned char*>(data);
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = len & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, p + i, 8);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  // The final word carries the low byte of len in its top byte and the 0 to 7 leftover bytes below
  // it. For len 11, bytes 8 to 10 land at bits 0, 8 and 16, and the top byte is 11.
  std::uint64_t b = static_cast<std::uint64_t>(len) << 56;
  for (std::size_t i = 0; i < (len & 7); ++i) b |= static_cast<std::uint64_t>(p[whole + i]) << (8 * i);
  s.v3 ^= b;
  s.round();
  s.v0 ^= b;
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t hash_indices(const HashKeys& keys, std::span<const std::uint32_t> indices) {
  std::uint64_t h = keyed_mix(indices.size(), keys);
  for (std::uint32_t i : indices) h = keyed_mix(h ^ (static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL), keys);
  return h;
}

}  // namespace ov::util
