// Bounds-checked reads of a solution's per-sample lists for the solution
// texts: a list shorter than the number of samples reads as missing there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/solution.hpp"

namespace ov::text {

// The typed value at `sample`; missing past the column's end or when the
// stored float does not fit the column's kind.
std::optional<core::SampleValue> element_at(const core::SampleColumn& column, std::size_t sample);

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

// Sum of all counts, saturating.
std::uint64_t total_count(const core::Solution& s);

// The table cell of one value: Binary "1"/"0" and Spin "1"/"-1" right-aligned
// to `align`, Integer and Real fitted to `fit` (integer_cell_text,
// float_cell_text); "?" for a missing value.
std::string value_cell(const core::SampleColumn& column, std::size_t sample, std::size_t align,
                       std::size_t fit);

}  // namespace ov::text
