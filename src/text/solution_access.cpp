#include "text/solution_access.hpp"

#include "text/table_cells.hpp"
#include "text/unicode_text.hpp"

namespace ov::text {

std::optional<core::SampleValue> element_at(const core::SampleColumn& column,
                                            std::size_t sample) {
  return column.try_value_at(sample);
}

std::uint64_t total_count(const core::Solution& s) {
  std::uint64_t total = 0;
  for (std::uint64_t c : s.counts) total = core::add_counts(total, c);
  return total;
}

std::string value_cell(const core::SampleColumn& column, std::size_t sample, std::size_t align,
                       std::size_t fit) {
  const std::optional<core::SampleValue> e = element_at(column, sample);
  if (!e) return "?";
  switch (column.kind) {
    case core::ColumnKind::Binary:
      return right_aligned(e->as_integer() != 0 ? "1" : "0", align);
    case core::ColumnKind::Spin:
      return right_aligned(e->as_integer() == 1 ? "1" : "-1", align);
    case core::ColumnKind::Integer:
      return integer_cell_text(e->as_integer(), fit);
    case core::ColumnKind::Real:
      break;
  }
  return float_cell_text(e->as_f64(), fit);
}

}  // namespace ov::text
