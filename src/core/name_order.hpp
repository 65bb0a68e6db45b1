// Sorting by name in byte order (as std::string compares: unsigned bytes, a
// prefix first) without reading the names for most comparisons.
#pragma once

#include <cstdint>
#include <string_view>

namespace ov::core {

// The first eight bytes of a name, big-endian and zero-padded. Two names with
// different heads compare as their heads do; equal heads leave the order to
// the names themselves (a name with a NUL in its first eight bytes may share
// its head with a shorter one).
inline std::uint64_t name_head(std::string_view name) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    head = (head << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return head;
}

// Byte order of two names given with their heads.
inline bool name_less(std::uint64_t head_a, std::string_view a, std::uint64_t head_b, std::string_view b) {
  return head_a != head_b ? head_a < head_b : a < b;
}

}  // namespace ov::core
