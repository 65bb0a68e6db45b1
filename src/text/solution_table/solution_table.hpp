// The solution table: samples as lines and variables as columns (column
// layout, column_layout.cpp) or variables as lines and samples as columns
// (row layout, row_layout.cpp), with the per-sample results beside or under
// the values and a footer of totals and timing.
//
// Both layouts put the samples in display order, make their cells, measure
// the widths of their columns, write the lines and end with the footer. The
// steps they share are declared below in that order and defined in
// solution_table.cpp. Cells are held unpadded and padded as the lines are
// written, so a table of wide cells holds little more than its own text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/solution.hpp"
#include "text/render_opts.hpp"

namespace ov::text {

// ---- Entry points ----

// Plain draws the table with the default TableOptions.
std::string render_solution_table(const core::Solution& solution, const RenderOpts& opts);
std::string render_column_layout(const core::Solution& solution, const TableOptions& options);
std::string render_row_layout(const core::Solution& solution, const TableOptions& options);

// ---- 1. Display order ----

// Whether sample a is shown before sample b: feasible first, then the better
// objective value, then the better raw energy (factor 1 for Max, -1 for Min),
// then the larger count. NaN and entries missing from a short list rank after
// every present value on their key, so this is a strict weak order.
bool sample_precedes(const core::Solution& solution, double factor, std::size_t a, std::size_t b);
// The samples in display order: a stable merge sort by sample_precedes, which
// stays in bounds whatever the comparator answers.
std::vector<std::size_t> sample_display_order(const core::Solution& solution);

// ---- 2. Cells ----

// A cell as the layouts hold it: `text` right-aligned to `width` scalars
// (a longer text stands as it is). Right-aligning twice is right-aligning
// once to the larger width, so a cell is padded only when its line is
// written, to the width of its column.
struct Cell {
  std::string text;
  std::size_t width = 0;

  // Scalars of the padded cell.
  std::size_t length() const;
  // Appends the cell right-aligned to the larger of its own width and
  // `column_width`.
  void append_to(std::string& out, std::size_t column_width) const;
  std::string padded() const;
};

// Plain decimal when it fits in `width` characters, else the integer
// exponent form ("1.234567e6") right-aligned to `width`.
Cell integer_cell(std::int64_t v, std::size_t width);
Cell integer_cell(std::uint64_t v, std::size_t width);
std::string integer_cell_text(std::int64_t v, std::size_t width);
std::string integer_cell_text(std::uint64_t v, std::size_t width);

// A float fitted to `width`: fixed form with as many fractional digits as
// the width leaves, right-aligned, then trailing fraction zeros trimmed
// (0.5 gives "0.5", NaN "  NaN", 1e-300 "0.0"); the exponent form with
// width - 4 fractional digits when the integral part leaves no room
// ("1.2e5"). Widths below 4 get no fractional exponent digits; widths above
// 65535 count as 65535.
Cell float_cell(double v, std::size_t width);
std::string float_cell_text(double v, std::size_t width);

// Drops trailing "0"s of a text with "." and without "e", keeping ".0".
std::string trim_fraction_zeros(std::string_view text);

// The cell of one value: Binary "1"/"0" and Spin "1"/"-1" right-aligned to
// `align`, Integer and Real fitted to `fit` (integer_cell, float_cell); "?"
// for a missing value.
Cell value_cell(const core::SampleColumn& column, std::size_t sample, std::size_t align,
                std::size_t fit);

// ---- 3. Footer ----

// "\n\nTotal samples: ..\nUnique samples: ..\nTotal variables: .." (the total
// is the exact sum of the counts, past 2^64 too) and, with a timing,
// "\n\nTiming:\nTotal: {total}s" and "\nQPU: {sum}s" when a "qpu" entry exists.
std::string table_footer(const core::Solution& solution);

}  // namespace ov::text
