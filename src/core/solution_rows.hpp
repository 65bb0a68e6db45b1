// Reads of one sample for holders that outlive changes of their solution (a
// result or sample view keeps its row while setters shorten lists): a list
// not longer than the row is the error IndexOutOfBounds "{row}, is {len}",
// never a read past its end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/solution.hpp"
#include "error/result.hpp"

namespace ov::core {

CoreError row_past_list(std::size_t row, std::size_t len);

template <class T>
Result<T> entry_at(const std::vector<T>& list, std::size_t row) {
  if (row >= list.size()) return row_past_list(row, list.size());
  return list[row];
}

// Every column holds an entry at `row` (a solution without columns does).
Status check_columns_reach(const Solution& s, std::size_t row);

// The sample text "[v1, v2, ...]" of `row`, after check_columns_reach.
Result<std::string> checked_sample_text(const Solution& s, std::size_t row);

}  // namespace ov::core
