// Keyed hashing for the in-memory hash maps: every new map draws a key pair
// from a per-thread random seed (the pair is incremented for each draw), so
// iteration orders of different maps are unrelated and not stable between
// runs. Copies of a map keep its keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ov::util {

struct HashKeys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  // A fresh key pair from the calling thread's seed.
  static HashKeys fresh();
};

// SipHash-1-3 of a byte string with the given keys.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len);

// A fast keyed mix of a 64-bit word (for integer keys on hot paths).
inline std::uint64_t keyed_mix(std::uint64_t x, const HashKeys& k) {
  unsigned __int128 m = static_cast<unsigned __int128>(x ^ k.k0) * (k.k1 | 1ULL);
  std::uint64_t h = static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
  return h ^ (h >> 29);
}

// Hash functor with its own random keys; default-constructing one draws keys.
template <typename T>
struct KeyedHash;

template <>
struct KeyedHash<std::string> {
  HashKeys keys = HashKeys::fresh();
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    return siphash13(keys.k0, keys.k1, s.data(), s.size());
  }
  std::size_t operator()(const std::string& s) const { return (*this)(std::string_view(s)); }
  std::size_t operator()(const char* s) const { return (*this)(std::string_view(s)); }
};

template <>
struct KeyedHash<std::uint32_t> {
  HashKeys keys = HashKeys::fresh();
  std::size_t operator()(std::uint32_t x) const { return keyed_mix(x, keys); }
};

template <>
struct KeyedHash<std::uint64_t> {
  HashKeys keys = HashKeys::fresh();
  std::size_t operator()(std::uint64_t x) const { return keyed_mix(x, keys); }
};

// Hash of a list of 32-bit indices: the length, then the indices.
std::uint64_t hash_indices(const HashKeys& keys, std::span<const std::uint32_t> indices);

// Transparent string equality for heterogeneous lookup.
struct StringEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

}  // namespace ov::util
