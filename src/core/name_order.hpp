// Sorting by name in byte order (as std::string compares: unsigned bytes, a
// prefix first) without reading the names for most comparisons.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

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

// Sorts items (each with a `head` member, name_head of its name) into byte
// order of their names, read by `name`: a radix sort on the heads, a byte a
// pass from the last, skipping bytes every head shares, then each run of
// equal heads by the whole names. Linear in the items while heads differ.
template <class T, class Name>
void sort_by_name(std::vector<T>& items, Name name) {
  auto less = [&](const T& a, const T& b) { return name_less(a.head, name(a), b.head, name(b)); };
  // Below this a comparison sort is quicker than eight counting passes.
  constexpr std::size_t kRadixFrom = 256;
  if (items.size() < kRadixFrom) {
    std::sort(items.begin(), items.end(), less);
    return;
  }
  std::vector<T> moved(items.size());
  for (unsigned shift = 0; shift < 64; shift += 8) {
    std::array<std::size_t, 256> start{};
    for (const T& x : items) ++start[(x.head >> shift) & 0xff];
    if (std::ranges::find(start, items.size()) != start.end()) continue;  // one byte for all
    std::size_t sum = 0;
    for (std::size_t& s : start) sum += std::exchange(s, sum);
    for (T& x : items) moved[start[(x.head >> shift) & 0xff]++] = std::move(x);
    items.swap(moved);
  }
  for (std::size_t i = 0; i < items.size();) {
    std::size_t j = i + 1;
    while (j < items.size() && items[j].head == items[i].head) ++j;
    if (j - i > 1) {
      std::sort(items.begin() + static_cast<std::ptrdiff_t>(i), items.begin() + static_cast<std::ptrdiff_t>(j), less);
    }
    i = j;
  }
}

}  // namespace ov::core
