// The solution table: samples as lines and variables as columns (column
// layout) or the transpose (row layout, solution_rows.hpp), with the per-sample
// results beside or under the values and a footer of totals and timing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/solution.hpp"
#include "text/render_opts.hpp"

namespace ov::text {

// Plain draws the table with the default TableOptions.
std::string render_solution_table(const core::Solution& solution, const RenderOpts& opts);
std::string render_column_layout(const core::Solution& solution, const TableOptions& options);

// Whether sample a is shown before sample b: feasible first, then the better
// objective value, then the better raw energy (factor 1 for Max, -1 for Min),
// then the larger count. NaN and entries missing from a short list rank after
// every present value on their key, so this is a strict weak order.
bool sample_precedes(const core::Solution& solution, double factor, std::size_t a, std::size_t b);
// The samples in display order: a stable merge sort by sample_precedes, which
// stays in bounds whatever the comparator answers.
std::vector<std::size_t> sample_display_order(const core::Solution& solution);

// "\n\nTotal samples: ..\nUnique samples: ..\nTotal variables: .." and, with
// a timing, "\n\nTiming:\nTotal: {total}s" and "\nQPU: {sum}s" when a "qpu"
// entry exists.
std::string table_footer(const core::Solution& solution);

}  // namespace ov::text
