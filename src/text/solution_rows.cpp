/*
 * Renders the row layout of a solution table: one line per shown variable, with its label first
 * and then its value cells for the samples in display order, optionally with the result lines
 * before or after a rule, then the footer. RowTable gathers the lines, the widest cell seen at
 * each position and an allowance, the last display position any line may still fill. A line that
 * overruns the line budget at position k lowers the allowance to k for every line offered after
 * it. Once all lines are built, trailing positions are dropped until the padded text leaves room
 * for " ...", and each line is written right-aligned per position.
 */
#include "text/solution_rows.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "text/solution_access.hpp"
#include "text/solution_table.hpp"
#include "text/table_cells.hpp"
#include "text/unicode_text.hpp"
#include "util/utf8.hpp"

namespace ov::text {

namespace {

// Repeated rule_len times to draw the rule; it is three bytes in UTF-8, so byte counts use
// kRule.size().
constexpr std::string_view kRule = "\xE2\x94\x80";  // U+2500

// The width a cell is made with at a position no earlier line has reached, before col_len may
// raise it.
std::size_t variant_minimum(core::ColumnKind kind) {
  switch (kind) {
    case core::ColumnKind::Binary: return 1;
    case core::ColumnKind::Spin: return 2;
    case core::ColumnKind::Integer: return 2;
    case core::ColumnKind::Real: return 4;
  }
  // Reached only for a value outside the listed kinds.
  return 1;
}

// The lines, the widths of their positions and the column allowance they
// share; position 0 of every line is its label.
class RowTable {
 public:
  // The allowance starts at num_samples + 1, above every display position k, so only the line
  // budget can stop the first line.
  RowTable(std::size_t num_samples, std::int64_t line_len)
      : allowance_(num_samples + 1), line_len_(line_len) {}

  // Result labels widen position 0 too; the returned reference is to the last element of lines_
  // and does not survive a later new_line, which may reallocate.
  std::vector<std::string>& new_line(std::string label) {
    widths_[0] = std::max(widths_[0], util::utf8_length(label));
    lines_.push_back({std::move(label)});
    return lines_.back();
  }

  // nullopt for a position no line has filled yet, so the caller can fall back to a kind's
  // minimum.
  std::optional<std::size_t> width_at(std::size_t pos) const {
    if (pos < widths_.size()) return widths_[pos];
    return std::nullopt;
  }

  // Stores the cell of display position k unless the allowance or the line
  // budget ends the line; returns false when the line has ended.
  bool offer(std::vector<std::string>& line, std::int64_t& cost, std::size_t k, std::string cell) {
    // A k equal to the allowance is still offered, so a later line may fill the position where an
    // earlier one overran.
    if (k > allowance_) return false;
    // Each cell costs its length plus one for its separator, and the cost runs across the whole
    // line.
    cost += static_cast<std::int64_t>(util::utf8_length(cell)) + 1;
    if (cost > line_len_) {
      // The min keeps the smallest overrun position seen over all lines.
      allowance_ = std::min(allowance_, k);
      return false;
    }
    // Display position k is stored at k + 1 because position 0 holds the label.
    const std::size_t pos = k + 1;
    // Widths and the line grow on demand; offers come in increasing k and stop at the first
    // refusal, so a line has no gaps.
    if (pos >= widths_.size()) widths_.resize(pos + 1, 0);
    widths_[pos] = std::max(widths_[pos], util::utf8_length(cell));
    if (line.size() <= pos) line.resize(pos + 1);
    line[pos] = std::move(cell);
    return true;
  }

  std::size_t allowance() const { return allowance_; }
  const std::vector<std::size_t>& widths() const { return widths_; }
  std::vector<std::vector<std::string>>& lines() { return lines_; }

 private:
  std::vector<std::vector<std::string>> lines_;
  std::vector<std::size_t> widths_{0};
  std::size_t allowance_;
  std::int64_t line_len_;
};

}  // namespace

std::string render_row_layout(const core::Solution& s, const TableOptions& options) {
  const std::int64_t line_len = clamp_limit(options.max_line_len);
  const auto col_len = static_cast<std::size_t>(clamp_limit(options.max_col_len));
  const auto name_len = static_cast<std::size_t>(clamp_limit(options.max_var_name_len));
  const MetadataPlacement placement = options.show_metadata;

  const std::size_t num_samples = s.num_samples();
  const std::vector<std::size_t> order = sample_display_order(s);
  const std::size_t num_vars = s.samples.size();
  const std::size_t shown_vars =
      std::min(num_vars, static_cast<std::size_t>(clamp_limit(options.max_lines)));

  RowTable table(num_samples, line_len);
  // Every variable line exists before any cell is offered, so the line references taken below stay
  // valid through the loop.
  for (std::size_t v = 0; v < shown_vars; ++v)
    table.new_line(std::string(util::utf8_prefix(s.samples.at_position(v).first, name_len)));
  for (std::size_t v = 0; v < shown_vars; ++v) {
    const core::SampleColumn& column = s.samples.at_position(v).second;
    std::vector<std::string>& line = table.lines()[v];
    std::int64_t cost = 0;
    for (std::size_t k = 0; k < num_samples; ++k) {
      // A cell is made at the wider of col_len and the position's width so far, or of col_len and
      // the column kind's minimum where no earlier line has reached position k.
      const std::size_t w =
          std::max(col_len, table.width_at(k + 1).value_or(variant_minimum(column.kind)));
      // The first refusal ends this variable's line; later samples are not offered.
      if (!table.offer(line, cost, k, value_cell(column, order[k], w, w))) break;
    }
  }
  // Lines at and past this index are result lines.
  const std::size_t num_var_lines = table.lines().size();

  if (placement != MetadataPlacement::Hide) {
    constexpr std::string_view kLabels[] = {"feasible", "raw energy", "objective value", "count"};
    for (std::string_view label : kLabels) {
      std::vector<std::string>& line = table.new_line(std::string(trim_view(util::utf8_prefix(label, name_len))));
      std::int64_t cost = 0;
      for (std::size_t k = 0; k < num_samples; ++k) {
        const std::size_t sample = order[k];
        if (label == "feasible") {
          // Feasibility flags take no room in the budget and widen nothing.
          if (k > table.allowance()) break;
          const auto f = item_at(s.feasible, sample);
          line.push_back(!f ? "?" : *f ? "t" : "f");
          continue;
        }
        std::string cell;
        if (label == "count") {
          const auto c = item_at(s.counts, sample);
          cell = c ? integer_cell_text(*c, col_len) : "?";
        } else {
          // Raw energy and objective value share the float cell path; a list shorter than the
          // samples gives "?".
          const auto x = item_at(label == "raw energy" ? s.raw_energies : s.obj_values, sample);
          cell = x ? float_cell_text(*x, col_len) : "?";
        }
        if (!table.offer(line, cost, k, std::move(cell))) break;
      }
    }
  }

  // Shown positions: as many as the allowance gives and the budget takes.
  const std::vector<std::size_t>& widths = table.widths();
  // Sum of the widths of the first `positions` positions plus one per position; the padded text is
  // one byte shorter, having one separator fewer. With widths {3, 2, 2}, span_of(3) is 10 for a
  // 9-byte line.
  auto span_of = [&widths](std::size_t positions) {
    std::int64_t t = static_cast<std::int64_t>(positions);
    for (std::size_t c = 0; c < positions && c < widths.size(); ++c)
      t += static_cast<std::int64_t>(widths[c]);
    return t;
  };
  // Four bytes stay free for the " ..." after the last shown position.
  const std::int64_t limit = line_len - 4;
  // cur counts positions including the label, so cur = 3 shows the label and display positions 0
  // and 1.
  std::size_t cur = std::min(table.allowance(), widths.size());
  std::int64_t total = span_of(cur);
  // With widths {3, 2, 2} and line_len 12, limit is 8; 10 - 1 > 8 drops position 2, leaving total
  // 7 for a 6-byte line.
  while (cur > 0 && total - 1 > limit) {
    --cur;
    total -= static_cast<std::int64_t>(widths[cur]) + 1;
  }
  // When every display position is shown (cur is num_samples + 1), the rule spans the text, total
  // - 1; otherwise it also covers the " ..." that cut lines end with, total + 3.
  const std::int64_t rule_len = std::max<std::int64_t>(0, cur > num_samples ? total - 1 : total + 3);

  auto line_text = [&](std::string& out, const std::vector<std::string>& line) {
    // A line shorter than cur, one that its own budget or the allowance stopped, is written
    // without dots.
    const std::size_t n = std::min(line.size(), widths.size());
    for (std::size_t c = 0; c < n; ++c) {
      if (c >= cur) {
        out += " ...";
        return;
      }
      if (c > 0) out += ' ';
      append_right_aligned(out, line[c], widths[c]);
    }
  };
  const auto& lines = table.lines();
  // Joins lines from through to - 1 with newlines, none after the last.
  auto append_lines = [&](std::string& out, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (i > from) out += '\n';
      line_text(out, lines[i]);
    }
  };

  std::string out;
  std::string rule;
  rule.reserve(static_cast<std::size_t>(rule_len) * kRule.size());
  for (std::int64_t i = 0; i < rule_len; ++i) rule += kRule;
  // Variables past max_lines are summarised by a single "\n..." after the variable lines.
  const bool more_vars = num_vars > shown_vars;
  // Before writes the result lines, each ending in a newline, then the rule over the variables;
  // After writes the rule and the result lines under them; Hide writes only the variable lines.
  switch (placement) {
    case MetadataPlacement::Before:
      for (std::size_t i = num_var_lines; i < lines.size(); ++i) {
        line_text(out, lines[i]);
        out += '\n';
      }
      out += rule;
      out += '\n';
      append_lines(out, 0, num_var_lines);
      if (more_vars) out += "\n...";
      break;
    case MetadataPlacement::After:
      append_lines(out, 0, num_var_lines);
      if (more_vars) out += "\n...";
      out += '\n';
      out += rule;
      out += '\n';
      append_lines(out, num_var_lines, lines.size());
      break;
    case MetadataPlacement::Hide:
      append_lines(out, 0, num_var_lines);
      if (more_vars) out += "\n...";
      break;
  }
  out += table_footer(s);
  return out;
}

}  // namespace ov::text
