// The column layout: one line per shown sample, its variables side by side
// while they fit the line budget, its results before or after them.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "text/solution_access.hpp"
#include "text/solution_table/solution_table.hpp"
#include "text/unicode_text.hpp"
#include "util/utf8.hpp"

namespace ov::text {

namespace {

constexpr std::string_view kBar = "\xE2\x94\x82";  // U+2502

// The steps of the layout, in the order render_column_layout runs them. Only
// the widths of the variable columns are kept: their cells are made again
// as the lines are written.
class ColumnLayout {
 public:
  ColumnLayout(const core::Solution& s, const TableOptions& options);

  // The results' cells and the widths of their columns.
  void measure_results();
  // The widths of the variable columns, kept while they fit the line budget.
  void fit_variable_columns();
  void write_header(std::string& out) const;
  // The sample lines, then "\n..." when samples are left out; `tail` bytes
  // will follow.
  void write_lines(std::string& out, std::size_t tail) const;

 private:
  struct ResultColumn {
    std::string_view label;
    std::size_t width;
    std::vector<Cell> cells;  // one per shown sample, unpadded
  };

  std::size_t variable_column_width(std::string_view name, const core::SampleColumn& column) const;
  void write_line(std::string& out, std::size_t i) const;
  void write_results(std::string& out, std::size_t i) const;

  const core::Solution& s_;
  const std::int64_t line_len_;
  const std::size_t col_len_;
  const MetadataPlacement placement_;
  const std::vector<std::size_t> order_;
  const std::size_t shown_;  // samples shown, in display order

  std::array<ResultColumn, 4> results_{
      {{"feas", 4, {}}, {"raw", 3, {}}, {"obj", 3, {}}, {"count", 5, {}}}};
  std::int64_t running_ = 0;  // the line length so far
  // Widths of the variable columns in the header; nullopt marks the cut.
  std::vector<std::optional<std::size_t>> widths_;
  std::size_t header_names_ = 0;
  std::size_t written_columns_ = 0;  // variable columns on the sample lines
  bool cut_ = false;                 // the sample lines end in "..."
};

}  // namespace

std::string render_column_layout(const core::Solution& s, const TableOptions& options) {
  ColumnLayout layout(s, options);
  layout.measure_results();
  layout.fit_variable_columns();
  const std::string footer = table_footer(s);
  std::string out;
  layout.write_header(out);
  layout.write_lines(out, footer.size());
  out += footer;
  return out;
}

namespace {

ColumnLayout::ColumnLayout(const core::Solution& s, const TableOptions& options)
    : s_(s),
      line_len_(line_budget(options.max_line_len)),
      col_len_(static_cast<std::size_t>(clamp_limit(options.max_col_len))),
      placement_(options.show_metadata),
      order_(sample_display_order(s)),
      shown_(at_most(s.num_samples(), options.max_lines)) {}

void ColumnLayout::measure_results() {
  if (placement_ == MetadataPlacement::Hide) return;
  for (std::size_t i = 0; i < shown_; ++i) {
    const std::size_t sample = order_[i];
    const auto feasible = item_at(s_.feasible, sample);
    results_[0].cells.push_back({!feasible ? "?" : *feasible ? "t" : "f", 4});
    const auto raw = item_at(s_.raw_energies, sample);
    results_[1].cells.push_back(raw ? float_cell(*raw, col_len_) : Cell{"?", 0});
    const auto obj = item_at(s_.obj_values, sample);
    results_[2].cells.push_back(obj ? float_cell(*obj, col_len_) : Cell{"?", 0});
    const auto count = item_at(s_.counts, sample);
    results_[3].cells.push_back(count ? integer_cell(*count, col_len_) : Cell{"?", 0});
  }
  for (ResultColumn& col : results_)
    for (const Cell& c : col.cells) col.width = std::max(col.width, c.length());
  running_ = static_cast<std::int64_t>(results_[1].width + results_[2].width + results_[3].width) + 9;
}

void ColumnLayout::fit_variable_columns() {
  header_names_ = s_.samples.size();
  std::size_t fitted = 0;
  for (const auto& [name, column] : s_.samples) {
    const std::size_t width = variable_column_width(name, column);
    const std::int64_t cost = running_ + static_cast<std::int64_t>(width) + 1;
    if (cost <= line_len_) {
      running_ = cost;
      widths_.emplace_back(width);
      ++fitted;
      continue;
    }
    // The dots take the place of this column, and of the last kept one too
    // when they do not fit beside it.
    running_ += 4;
    const bool drop_last = running_ > line_len_;
    if (drop_last && !widths_.empty()) widths_.pop_back();
    written_columns_ = widths_.size();
    widths_.emplace_back(std::nullopt);
    header_names_ = fitted + (drop_last ? 0 : 1);
    cut_ = true;
    return;
  }
  written_columns_ = widths_.size();
}

std::size_t ColumnLayout::variable_column_width(std::string_view name,
                                                const core::SampleColumn& column) const {
  std::size_t width = std::min(col_len_, util::utf8_length(name));
  if (column.kind == core::ColumnKind::Spin || column.kind == core::ColumnKind::Integer)
    width = std::max<std::size_t>(width, 2);
  else if (column.kind == core::ColumnKind::Real)
    width = std::max<std::size_t>(width, 4);
  // Binary and Spin cells are aligned to the width so far, which is what
  // their column is padded to anyway.
  for (std::size_t i = 0; i < shown_; ++i)
    width = std::max(width, value_cell(column, order_[i], width, col_len_).length());
  return width;
}

void ColumnLayout::write_header(std::string& out) const {
  bool first = true;
  auto join = [&out, &first](std::string_view cell, std::size_t width) {
    if (!first) out += ' ';
    first = false;
    append_right_aligned(out, cell, width);
  };
  if (placement_ == MetadataPlacement::Before) {
    for (const ResultColumn& r : results_) join(r.label, r.width);
    join(kBar, 0);
  }
  for (std::size_t h = 0; h < header_names_ && h < widths_.size(); ++h) {
    if (!widths_[h]) {
      join("   ", 0);
      continue;
    }
    join(util::utf8_prefix(s_.samples.at_position(h).first, *widths_[h]), *widths_[h]);
  }
  if (placement_ == MetadataPlacement::After) {
    join(kBar, 0);
    for (const ResultColumn& r : results_) join(r.label, r.width);
  }
}

void ColumnLayout::write_lines(std::string& out, std::size_t tail) const {
  if (shown_ > 0) {
    // Every line is as long as the first (each cell is padded to its
    // column's width), so the text is sized once instead of regrown.
    const std::size_t start = out.size();
    write_line(out, 0);
    const std::size_t line_bytes = out.size() - start;
    out.reserve(out.size() + (shown_ - 1) * line_bytes + 4 + tail);
  }
  for (std::size_t i = 1; i < shown_; ++i) write_line(out, i);
  if (shown_ < s_.num_samples()) out += "\n...";
}

void ColumnLayout::write_line(std::string& out, std::size_t i) const {
  out += '\n';
  // The cells of a line are joined with one space, as the header's are: a
  // line without variable cells (samples over no variables) has none beside
  // the bar.
  const bool variable_cells = written_columns_ > 0 || cut_;
  if (placement_ == MetadataPlacement::Before) {
    write_results(out, i);
    out += ' ';
    out += kBar;
    if (variable_cells) out += ' ';
  }
  for (std::size_t c = 0; c < written_columns_; ++c) {
    if (c > 0) out += ' ';
    value_cell(s_.samples.at_position(c).second, order_[i], 0, col_len_).append_to(out, *widths_[c]);
  }
  if (cut_) {
    if (written_columns_ > 0) out += ' ';
    out += "...";
  }
  if (placement_ == MetadataPlacement::After) {
    if (variable_cells) out += ' ';
    out += kBar;
    out += ' ';
    write_results(out, i);
  }
}

void ColumnLayout::write_results(std::string& out, std::size_t i) const {
  for (std::size_t c = 0; c < results_.size(); ++c) {
    if (c > 0) out += ' ';
    results_[c].cells[i].append_to(out, results_[c].width);
  }
}

}  // namespace

}  // namespace ov::text
