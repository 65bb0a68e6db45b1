// The row layout of the solution table: one line per variable with its
// values for the samples side by side, and the per-sample results under or
// over a horizontal rule.
#pragma once

#include <string>

#include "core/solution.hpp"
#include "text/render_opts.hpp"

namespace ov::text {

std::string render_row_layout(const core::Solution& solution, const TableOptions& options);

}  // namespace ov::text
