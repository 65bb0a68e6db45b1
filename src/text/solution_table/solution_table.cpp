#include "text/solution_table/solution_table.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "text/solution_access.hpp"
#include "text/unicode_text.hpp"
#include "util/float_text.hpp"
#include "util/plain_text.hpp"
#include "util/utf8.hpp"

namespace ov::text {

// ---- Entry point ----

std::string render_solution_table(const core::Solution& s, const RenderOpts& opts) {
  const TableOptions options =
      std::holds_alternative<PySolOpts>(opts) ? std::get<PySolOpts>(opts).table : TableOptions{};
  return options.layout == TableLayout::Row ? render_row_layout(s, options)
                                            : render_column_layout(s, options);
}

// ---- 1. Display order ----

namespace {

// 1 when a precedes b on this key, -1 when b precedes a, 0 when undecided.
// A NaN decides nothing (the next key does); an entry missing from a short
// list ranks after every present one.
int compare_results(const std::optional<std::vector<double>>& list, double factor, std::size_t a,
                    std::size_t b) {
  if (!list) return 0;
  const auto x = item_at(list, a);
  const auto y = item_at(list, b);
  if (!x || !y) return x ? 1 : y ? -1 : 0;
  const double fx = factor * *x;
  const double fy = factor * *y;
  if (fx > fy) return 1;
  if (fy > fx) return -1;
  return 0;
}

// Feasible before infeasible; a sample that a short list lacks comes last.
int feasibility_rank(const std::optional<core::FlagList>& feasible, std::size_t sample) {
  const auto f = item_at(feasible, sample);
  return !f ? 2 : *f != 0 ? 0 : 1;
}

}  // namespace

bool sample_precedes(const core::Solution& s, double factor, std::size_t a, std::size_t b) {
  if (s.feasible) {
    const int ra = feasibility_rank(s.feasible, a);
    const int rb = feasibility_rank(s.feasible, b);
    if (ra != rb) return ra < rb;
  }
  if (int r = compare_results(s.obj_values, factor, a, b)) return r > 0;
  if (int r = compare_results(s.raw_energies, factor, a, b)) return r > 0;
  // A missing count ranks below every count.
  const auto ca = item_at(s.counts, a);
  const auto cb = item_at(s.counts, b);
  return ca && (!cb || *ca > *cb);
}

std::vector<std::size_t> sample_display_order(const core::Solution& s) {
  const std::size_t n = s.num_samples();
  const double factor = s.sense == core::Sense::Max ? 1.0 : -1.0;
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // Bottom-up merge sort: every index stays in range whatever the comparator
  // answers, and a right element moves ahead only when it strictly precedes.
  std::vector<std::size_t> buf(n);
  for (std::size_t run = 1; run < n; run *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * run) {
      const std::size_t mid = std::min(lo + run, n);
      const std::size_t hi = std::min(lo + 2 * run, n);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi)
        buf[k++] = sample_precedes(s, factor, order[j], order[i]) ? order[j++] : order[i++];
      while (i < mid) buf[k++] = order[i++];
      while (j < hi) buf[k++] = order[j++];
    }
    order.swap(buf);
  }
  return order;
}

// ---- 2. Cells ----

namespace {

template <typename T>
Cell fitted_integer(T v, std::size_t width) {
  Cell cell;
  util::append_decimal(cell.text, v);
  if (cell.text.size() <= width) return cell;
  cell.text.clear();
  util::append_integer_exp(cell.text, v);
  cell.width = width;
  return cell;
}

void trim_fraction_zeros_in_place(std::string& t) {
  if (t.find('.') == std::string::npos || t.find('e') != std::string::npos) return;
  while (t.size() >= 2 && t.back() == '0' && t[t.size() - 2] != '.') t.pop_back();
}

}  // namespace

std::size_t Cell::length() const { return std::max(width, util::utf8_length(text)); }

void Cell::append_to(std::string& out, std::size_t column_width) const {
  append_right_aligned(out, text, std::max(width, column_width));
}

std::string Cell::padded() const {
  std::string out;
  append_to(out, 0);
  return out;
}

Cell integer_cell(std::int64_t v, std::size_t width) { return fitted_integer(v, width); }
Cell integer_cell(std::uint64_t v, std::size_t width) { return fitted_integer(v, width); }
std::string integer_cell_text(std::int64_t v, std::size_t width) {
  return integer_cell(v, width).padded();
}
std::string integer_cell_text(std::uint64_t v, std::size_t width) {
  return integer_cell(v, width).padded();
}

Cell float_cell(double v, std::size_t width) {
  // Callers clamp their widths already; a direct huge width must not size the cell.
  width = std::min<std::size_t>(width, static_cast<std::size_t>(kMaxTableLimit));
  const auto w = static_cast<std::int64_t>(width);
  const auto integral = static_cast<std::int64_t>(util::fixed_precision(v, 0).size());
  if (integral > w - 2) {
    const std::int64_t precision = std::max<std::int64_t>(0, w - 4);
    return {util::exp_precision(v, static_cast<unsigned>(precision)), width};
  }
  // The fixed form is right-aligned first and trimmed after, so the padding
  // in front stays what it was before the zeros went.
  Cell cell{util::fixed_precision(v, static_cast<unsigned>(w - integral - 1)), width};
  const std::size_t untrimmed = cell.text.size();
  trim_fraction_zeros_in_place(cell.text);
  cell.width = std::max(width, untrimmed) - (untrimmed - cell.text.size());
  // The fixed form can be a width's worth of zeros long; the cell keeps only
  // what is left of it.
  cell.text.shrink_to_fit();
  return cell;
}

std::string float_cell_text(double v, std::size_t width) { return float_cell(v, width).padded(); }

std::string trim_fraction_zeros(std::string_view text) {
  std::string t(text);
  trim_fraction_zeros_in_place(t);
  return t;
}

Cell value_cell(const core::SampleColumn& column, std::size_t sample, std::size_t align,
                std::size_t fit) {
  const std::optional<core::SampleValue> e = column.try_value_at(sample);
  if (!e) return {"?", 0};
  switch (column.kind) {
    case core::ColumnKind::Binary:
      return {e->as_integer() != 0 ? "1" : "0", align};
    case core::ColumnKind::Spin:
      return {e->as_integer() == 1 ? "1" : "-1", align};
    case core::ColumnKind::Integer:
      return integer_cell(e->as_integer(), fit);
    case core::ColumnKind::Real:
      break;
  }
  return float_cell(e->as_f64(), fit);
}

// ---- 3. Footer ----

std::string table_footer(const core::Solution& s) {
  std::string out = "\n\nTotal samples: ";
  util::append_decimal(out, total_count(s));
  out += "\nUnique samples: ";
  util::append_decimal(out, static_cast<std::uint64_t>(s.num_samples()));
  out += "\nTotal variables: ";
  util::append_decimal(out, static_cast<std::uint64_t>(s.samples.size()));
  if (s.timing) {
    out += "\n\nTiming:\nTotal: ";
    util::append_number_text(out, s.timing->total);
    out += 's';
    if (const std::vector<double>* qpu = s.timing->timings.find_ptr(std::string_view("qpu"))) {
      double sum = -0.0;
      for (double d : *qpu) sum += d;
      out += "\nQPU: ";
      util::append_number_text(out, sum);
      out += 's';
    }
  }
  return out;
}

}  // namespace ov::text
