/*
 * Orders a solution's samples for display, writes the table footer and draws the column layout,
 * where each shown sample is a line of right-aligned variable cells with its results before or
 * after a vertical bar; render_solution_table chooses between this layout and the row layout. The
 * order is a merge sort over sample_precedes, whose keys are feasibility, objective value, raw
 * energy and count, each read through item_at so that short lists are never indexed out of range.
 * The column layout first measures the result columns, then adds variable columns while the
 * running line length stays within the budget, building each sample's variable text as it goes.
 */
#include "text/solution_table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "text/solution_access.hpp"
#include "text/solution_rows.hpp"
#include "text/table_cells.hpp"
#include "text/unicode_text.hpp"
#include "util/utf8.hpp"
#include "util/float_text.hpp"

namespace ov::text {

namespace {

constexpr std::string_view kBar = "\xE2\x94\x82";  // U+2502

// 1 when a precedes b on this key, -1 when b precedes a, 0 when undecided.
// NaN and entries missing from a short list rank after every number and tie
// with each other, which keeps the comparison a strict weak order.
int compare_results(const std::optional<std::vector<double>>& list, double factor, std::size_t a,
                    std::size_t b) {
  // Without the list this key decides nothing, and the next key is tried.
  if (!list) return 0;
  const auto x = item_at(list, a);
  const auto y = item_at(list, b);
  const bool x_number = x && !std::isnan(*x);
  const bool y_number = y && !std::isnan(*y);
  if (x_number != y_number) return x_number ? 1 : -1;
  if (!x_number) return 0;
  // The factor turns Min into a larger-is-better comparison: with factor -1, values 1.0 and 2.0
  // become -1.0 and -2.0, so the sample with 1.0 comes first.
  const double fx = factor * *x;
  const double fy = factor * *y;
  if (fx > fy) return 1;
  if (fy > fx) return -1;
  return 0;
}

// Feasible before infeasible; a sample that a short list lacks comes last.
int feasibility_rank(const std::optional<core::FlagList>& feasible, std::size_t sample) {
  const auto f = item_at(feasible, sample);
  // Any nonzero flag counts as feasible.
  return !f ? 2 : *f != 0 ? 0 : 1;
}

// A result column: its header label, a width that starts at the label's length and grows to its
// cells, and one cell per shown sample.
struct MetadataColumn {
  std::string_view label;
  std::size_t width;
  std::vector<std::string> cells;
};

// Cells are padded only once the widest is known, so every cell of the column ends up the same
// width.
void widen_and_align(MetadataColumn& col) {
  for (const std::string& c : col.cells) col.width = std::max(col.width, util::utf8_length(c));
  for (std::string& c : col.cells) c = right_aligned(c, col.width);
}

}  // namespace

bool sample_precedes(const core::Solution& s, double factor, std::size_t a, std::size_t b) {
  // Without a feasibility list, feasibility is not a key at all, rather than a rank of 2 for every
  // sample.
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
  // Equal counts, or both missing, give false in both directions, so neither sample precedes the
  // other.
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
  // Runs of 1, 2, 4 and so on are merged; with five samples the passes merge pairs, then fours,
  // then the first four with the fifth.
  for (std::size_t run = 1; run < n; run *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * run) {
      const std::size_t mid = std::min(lo + run, n);
      const std::size_t hi = std::min(lo + 2 * run, n);
      std::size_t i = lo, j = mid, k = lo;
      // Taking the right element only when it strictly precedes keeps equal samples in index
      // order.
      while (i < mid && j < hi)
        buf[k++] = sample_precedes(s, factor, order[j], order[i]) ? order[j++] : order[i++];
      while (i < mid) buf[k++] = order[i++];
      while (j < hi) buf[k++] = order[j++];
    }
    // After each pass the merged runs become the order; the next pass overwrites all of buf, since
    // its blocks cover 0 through n - 1.
    order.swap(buf);
  }
  return order;
}

std::string table_footer(const core::Solution& s) {
  std::string out = "\n\nTotal samples: ";
  append_decimal(out, total_count(s));
  out += "\nUnique samples: ";
  // Unique samples is the number of sample rows, and Total samples is the sum of their counts.
  append_decimal(out, static_cast<std::uint64_t>(s.num_samples()));
  out += "\nTotal variables: ";
  append_decimal(out, static_cast<std::uint64_t>(s.samples.size()));
  if (s.timing) {
    out += "\n\nTiming:\nTotal: ";
    util::append_number_text(out, s.timing->total);
    out += 's';
    if (const std::vector<double>* qpu = s.timing->timings.find_ptr(std::string_view("qpu"))) {
      // -0.0 is the additive identity for every double, so it changes no sum; an empty list prints
      // as -0.0.
      double sum = -0.0;
      for (double d : *qpu) sum += d;
      out += "\nQPU: ";
      util::append_number_text(out, sum);
      out += 's';
    }
  }
  return out;
}

std::string render_column_layout(const core::Solution& s, const TableOptions& options) {
  const std::int64_t line_len = clamp_limit(options.max_line_len);
  const auto col_len = static_cast<std::size_t>(clamp_limit(options.max_col_len));
  const MetadataPlacement placement = options.show_metadata;
  const bool show_meta = placement != MetadataPlacement::Hide;

  const std::size_t num_samples = s.num_samples();
  const std::vector<std::size_t> order = sample_display_order(s);
  // With no variables no sample line is shown, and the "\n..." at the end is skipped too.
  const std::size_t shown =
      s.samples.empty() ? 0
                        : std::min(num_samples, static_cast<std::size_t>(clamp_limit(options.max_lines)));

  // Metadata columns: feas, raw, obj, count.
  std::array<MetadataColumn, 4> meta{{{"feas", 4, {}}, {"raw", 3, {}}, {"obj", 3, {}}, {"count", 5, {}}}};
  std::int64_t running = 0;
  if (show_meta) {
    for (std::size_t i = 0; i < shown; ++i) {
      const std::size_t sample = order[i];
      const auto feasible = item_at(s.feasible, sample);
      // The feasibility cells already have the label's width of 4, so widen_and_align skips column
      // 0.
      meta[0].cells.push_back(!feasible ? "   ?" : *feasible ? "   t" : "   f");
      const auto raw = item_at(s.raw_energies, sample);
      meta[1].cells.push_back(raw ? float_cell_text(*raw, col_len) : "?");
      const auto obj = item_at(s.obj_values, sample);
      meta[2].cells.push_back(obj ? float_cell_text(*obj, col_len) : "?");
      const auto count = item_at(s.counts, sample);
      meta[3].cells.push_back(count ? integer_cell_text(*count, col_len) : "?");
    }
    for (std::size_t c = 1; c < 4; ++c) widen_and_align(meta[c]);
    running = static_cast<std::int64_t>(meta[1].width + meta[2].width + meta[3].width) + 9;
  }

  // Variable columns, kept while they fit the line budget.
  std::vector<std::string> var_part(shown);
  std::vector<std::size_t> before_last(shown, 0);  // var_part length before its last cell
  std::vector<std::optional<std::size_t>> recorded;  // widths; nullopt marks the cut
  std::size_t header_names = s.samples.size();
  std::vector<std::string> cells(shown);
  std::size_t fitted = 0;
  for (const auto& [name, column] : s.samples) {
    // A column is at least as wide as its name, capped at col_len, and at least 2 for Spin and
    // Integer or 4 for Real.
    std::size_t a = std::min(col_len, util::utf8_length(name));
    if (column.kind == core::ColumnKind::Spin || column.kind == core::ColumnKind::Integer)
      a = std::max<std::size_t>(a, 2);
    else if (column.kind == core::ColumnKind::Real)
      a = std::max<std::size_t>(a, 4);
    std::size_t width = a;
    for (std::size_t i = 0; i < shown; ++i) {
      // For Binary and Spin, a follows the widest cell so far, so each later cell is made at that
      // width.
      cells[i] = value_cell(column, order[i], a, col_len);
      width = std::max(width, util::utf8_length(cells[i]));
      if (column.kind == core::ColumnKind::Binary || column.kind == core::ColumnKind::Spin)
        a = width;
    }
    // Each column costs its width plus one separator: with running 20 and width 4, a line_len of
    // 25 still takes it.
    const std::int64_t cost = running + static_cast<std::int64_t>(width) + 1;
    if (cost <= line_len) {
      running = cost;
      recorded.emplace_back(width);
      for (std::size_t i = 0; i < shown; ++i) {
        before_last[i] = var_part[i].size();
        if (!var_part[i].empty()) var_part[i] += ' ';
        append_right_aligned(var_part[i], cells[i], width);
      }
      ++fitted;
      continue;
    }
    // The dots take four more; if they overrun, the last kept column is cut from every line, back
    // to its length before that column, and its width is removed.
    running += 4;
    const bool drop_last = running > line_len;
    for (std::size_t i = 0; i < shown; ++i) {
      if (drop_last) var_part[i].resize(before_last[i]);
      if (!var_part[i].empty()) var_part[i] += ' ';
      var_part[i] += "...";
    }
    if (drop_last && !recorded.empty()) recorded.pop_back();
    recorded.emplace_back(std::nullopt);
    // The header then has one entry per recorded width: the kept names, and three spaces above the
    // dots.
    header_names = fitted + (drop_last ? 0 : 1);
    break;
  }

  std::string out;
  auto join = [&out](bool& first, std::string_view cell) {
    if (!first) out += ' ';
    first = false;
    out += cell;
  };
  bool first = true;
  if (placement == MetadataPlacement::Before) {
    for (const MetadataColumn& m : meta) join(first, right_aligned(m.label, m.width));
    join(first, kBar);
  }
  for (std::size_t h = 0; h < header_names && h < recorded.size(); ++h) {
    if (!recorded[h]) {
      join(first, "   ");
      continue;
    }
    const std::string& name = s.samples.at_position(h).first;
    join(first, right_aligned(util::utf8_prefix(name, *recorded[h]), *recorded[h]));
  }
  if (placement == MetadataPlacement::After) {
    join(first, kBar);
    for (const MetadataColumn& m : meta) join(first, right_aligned(m.label, m.width));
  }

  for (std::size_t i = 0; i < shown; ++i) {
    out += '\n';
    if (placement == MetadataPlacement::Before) {
      for (std::size_t c = 0; c < 4; ++c) {
        if (c > 0) out += ' ';
        out += meta[c].cells[i];
      }
      out += ' ';
      out += kBar;
      out += ' ';
    }
    out += var_part[i];
    if (placement == MetadataPlacement::After) {
      out += ' ';
      out += kBar;
      out += ' ';
      for (std::size_t c = 0; c < 4; ++c) {
        if (c > 0) out += ' ';
        out += meta[c].cells[i];
      }
    }
  }
  if (!s.samples.empty() && shown < num_samples) out += "\n...";
  out += table_footer(s);
  return out;
}

std::string render_solution_table(const core::Solution& s, const RenderOpts& opts) {
  // Options other than PySolOpts draw with the default TableOptions.
  const TableOptions options =
      std::holds_alternative<PySolOpts>(opts) ? std::get<PySolOpts>(opts).table : TableOptions{};
  return options.layout == TableLayout::Row ? render_row_layout(s, options)
                                            : render_column_layout(s, options);
}

}  // namespace ov::text
