// Bounds-checked reads of a solution's per-sample lists for the solution
// texts: a list shorter than the number of samples reads as missing there;
// and the total of the counts the texts report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/solution.hpp"
#include "util/uint128.hpp"

namespace ov::text {

template <typename T>
std::optional<T> item_at(const std::vector<T>& list, std::size_t i) {
  if (i >= list.size()) return std::nullopt;
  return list[i];
}
template <typename T>
std::optional<T> item_at(const std::optional<std::vector<T>>& list, std::size_t i) {
  if (!list) return std::nullopt;
  return item_at(*list, i);
}

// Sum of all counts, exact: fewer than 2^64 counts below 2^64 each sum below
// 2^128, where 64 bits would saturate at two large counts.
util::uint128_t total_count(const core::Solution& s);

}  // namespace ov::text
