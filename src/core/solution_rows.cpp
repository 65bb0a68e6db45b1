/*
 * Checks one sample row against every column before its text is built, so a row past a shortened
 * list becomes an error instead of a read past its end.
 */
#include "core/solution_rows.hpp"

namespace ov::core {

CoreError row_past_list(std::size_t row, std::size_t len) {
  return CoreError(ErrorKind::IndexOutOfBounds, std::to_string(row) + ", is " + std::to_string(len));
}

Status check_columns_reach(const Solution& s, std::size_t row) {
  for (const auto& [name, column] : s.samples)
    if (row >= column.size()) return row_past_list(row, column.size());
  return {};
}

Result<std::string> checked_sample_text(const Solution& s, std::size_t row) {
  OV_TRY(check_columns_reach(s, row));
  return s.sample_text(row);
}

}  // namespace ov::core
