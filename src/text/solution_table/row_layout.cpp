// The row layout: one line per variable with its values for the samples side
// by side, and the per-sample results under or over a horizontal rule.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "text/solution_access.hpp"
#include "text/solution_table/solution_table.hpp"
#include "text/unicode_text.hpp"
#include "util/plain_text.hpp"
#include "util/utf8.hpp"

namespace ov::text {

namespace {

constexpr std::string_view kRule = "\xE2\x94\x80";  // U+2500
constexpr std::string_view kResultLabels[] = {"feasible", "raw energy", "objective value", "count"};

// The steps of the layout, in the order render_row_layout runs them. A line
// holds its label and its cells, position k + 1 holding the sample shown
// k-th; every position has one width, and a column allowance bounds the
// positions of all lines.
class RowLayout {
 public:
  RowLayout(const core::Solution& s, const TableOptions& options);

  // One line per shown variable, its values in display order.
  void fill_variable_lines();
  // Unless hidden: the feasibility, raw energy, objective value and count
  // lines.
  void fill_result_lines();
  // How many positions are shown, and the rule as long as the lines.
  void choose_shown_columns();
  void write(std::string& out) const;

 private:
  struct Line {
    std::string label;
    // The cells' texts, unpadded, each followed by one blank (no cell text
    // holds one): the line keeps no more than its own text.
    std::string cells;
    std::size_t count = 0;
  };

  Line& new_line(std::string_view label);
  // Stores the line's next cell unless the allowance or the line budget ends
  // the line; returns false when the line has ended.
  bool offer(Line& line, std::int64_t& cost, const Cell& cell);
  std::size_t variant_minimum(core::ColumnKind kind) const;
  void write_line(std::string& out, const Line& line) const;
  void write_lines(std::string& out, std::size_t from, std::size_t to) const;

  const core::Solution& s_;
  const std::int64_t line_len_;
  const std::size_t col_len_;
  const std::size_t name_len_;
  const MetadataPlacement placement_;
  const std::vector<std::size_t> order_;
  const std::size_t shown_vars_;

  std::vector<Line> lines_;  // the variable lines, then the result lines
  std::vector<std::size_t> widths_{0};
  std::size_t allowance_;
  std::size_t shown_columns_ = 0;  // positions shown, the label's included
  std::int64_t rule_len_ = 0;
};

}  // namespace

std::string render_row_layout(const core::Solution& s, const TableOptions& options) {
  RowLayout layout(s, options);
  layout.fill_variable_lines();
  layout.fill_result_lines();
  layout.choose_shown_columns();
  std::string out;
  layout.write(out);
  out += table_footer(s);
  return out;
}

namespace {

RowLayout::RowLayout(const core::Solution& s, const TableOptions& options)
    : s_(s),
      line_len_(line_budget(options.max_line_len)),
      col_len_(static_cast<std::size_t>(clamp_limit(options.max_col_len))),
      name_len_(at_most(SIZE_MAX, options.max_var_name_len)),
      placement_(options.show_metadata),
      order_(sample_display_order(s)),
      shown_vars_(at_most(s.samples.size(), options.max_lines)),
      allowance_(s.num_samples() + 1) {}

void RowLayout::fill_variable_lines() {
  // Every label first: the label column's width is known before any value.
  for (std::size_t v = 0; v < shown_vars_; ++v)
    new_line(util::utf8_prefix(s_.samples.at_position(v).first, name_len_));
  for (std::size_t v = 0; v < shown_vars_; ++v) {
    const core::SampleColumn& column = s_.samples.at_position(v).second;
    Line& line = lines_[v];
    std::int64_t cost = 0;
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const std::size_t at = k + 1;
      const std::size_t w =
          std::max(col_len_, at < widths_.size() ? widths_[at] : variant_minimum(column.kind));
      if (!offer(line, cost, value_cell(column, order_[k], w, w))) break;
    }
  }
}

void RowLayout::fill_result_lines() {
  if (placement_ == MetadataPlacement::Hide) return;
  for (std::string_view label : kResultLabels) {
    Line& line = new_line(util::trim_view(util::utf8_prefix(label, name_len_)));
    std::int64_t cost = 0;
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const std::size_t sample = order_[k];
      if (label == "feasible") {
        // Feasibility flags take no room in the budget and widen nothing.
        if (k > allowance_) break;
        const auto f = item_at(s_.feasible, sample);
        line.cells += !f ? "? " : *f ? "t " : "f ";
        ++line.count;
        continue;
      }
      Cell cell{"?", 0};
      if (label == "count") {
        if (const auto c = item_at(s_.counts, sample)) cell = integer_cell(*c, col_len_);
      } else {
        const auto& list = label == "raw energy" ? s_.raw_energies : s_.obj_values;
        if (const auto x = item_at(list, sample)) cell = float_cell(*x, col_len_);
      }
      if (!offer(line, cost, cell)) break;
    }
  }
}

void RowLayout::choose_shown_columns() {
  // As many positions as the allowance gives and the budget takes.
  std::size_t cur = std::min(allowance_, widths_.size());
  std::int64_t total = static_cast<std::int64_t>(cur);
  for (std::size_t c = 0; c < cur; ++c) total += static_cast<std::int64_t>(widths_[c]);
  const std::int64_t limit = line_len_ - 4;
  while (cur > 0 && total - 1 > limit) {
    --cur;
    total -= static_cast<std::int64_t>(widths_[cur]) + 1;
  }
  shown_columns_ = cur;
  // With samples left out, the rule also spans the " ..." of the lines.
  rule_len_ = std::max<std::int64_t>(0, cur > s_.num_samples() ? total - 1 : total + 3);
}

void RowLayout::write(std::string& out) const {
  std::string rule;
  rule.reserve(static_cast<std::size_t>(rule_len_) * kRule.size());
  for (std::int64_t i = 0; i < rule_len_; ++i) rule += kRule;
  const std::size_t var_lines = shown_vars_;
  const char* more_vars = s_.samples.size() > shown_vars_ ? "\n..." : "";
  switch (placement_) {
    case MetadataPlacement::Before:
      for (std::size_t i = var_lines; i < lines_.size(); ++i) {
        write_line(out, lines_[i]);
        out += '\n';
      }
      out += rule;
      out += '\n';
      write_lines(out, 0, var_lines);
      out += more_vars;
      break;
    case MetadataPlacement::After:
      write_lines(out, 0, var_lines);
      out += more_vars;
      out += '\n';
      out += rule;
      out += '\n';
      write_lines(out, var_lines, lines_.size());
      break;
    case MetadataPlacement::Hide:
      write_lines(out, 0, var_lines);
      out += more_vars;
      break;
  }
}

RowLayout::Line& RowLayout::new_line(std::string_view label) {
  widths_[0] = std::max(widths_[0], util::utf8_length(label));
  lines_.push_back({std::string(label), {}, 0});
  return lines_.back();
}

bool RowLayout::offer(Line& line, std::int64_t& cost, const Cell& cell) {
  const std::size_t k = line.count;
  if (k > allowance_) return false;
  const std::size_t length = cell.length();
  cost += static_cast<std::int64_t>(length) + 1;
  if (cost > line_len_) {
    allowance_ = std::min(allowance_, k);
    return false;
  }
  const std::size_t at = k + 1;
  if (at >= widths_.size()) widths_.resize(at + 1, 0);
  widths_[at] = std::max(widths_[at], length);
  line.cells += cell.text;
  line.cells += ' ';
  ++line.count;
  return true;
}

std::size_t RowLayout::variant_minimum(core::ColumnKind kind) const {
  switch (kind) {
    case core::ColumnKind::Binary: return 1;
    case core::ColumnKind::Spin: return 2;
    case core::ColumnKind::Integer: return 2;
    case core::ColumnKind::Real: return 4;
  }
  return 1;
}

void RowLayout::write_line(std::string& out, const Line& line) const {
  // Each stored cell is no wider than its position, so padding it to the
  // position's width pads it to its own width too.
  const std::size_t n = std::min(line.count + 1, widths_.size());
  std::size_t from = 0;
  for (std::size_t c = 0; c < n; ++c) {
    if (c >= shown_columns_) {
      out += " ...";
      return;
    }
    if (c == 0) {
      append_right_aligned(out, line.label, widths_[0]);
      continue;
    }
    const std::size_t to = line.cells.find(' ', from);
    out += ' ';
    append_right_aligned(out, std::string_view(line.cells).substr(from, to - from), widths_[c]);
    from = to + 1;
  }
}

void RowLayout::write_lines(std::string& out, std::size_t from, std::size_t to) const {
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    write_line(out, lines_[i]);
  }
}

}  // namespace

}  // namespace ov::text
