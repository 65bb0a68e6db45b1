// The one-line summary of a solution (its repr).
#pragma once

#include <string>

#include "core/solution.hpp"

namespace ov::text {

// "Solution(samples=[..], obj_values=.., raw_energies=.., counts=[..],
// constraints=[..], variable_bounds=[..], feasible=.., runtime=..,
// n_samples=.., variable_names=[..], sense=..)", n_samples the exact sum of
// the counts (past 2^64 too). A value that a short list lacks prints "None".
std::string render_solution_repr(const core::Solution& solution);
void append_solution_repr(std::string& out, const core::Solution& solution);

}  // namespace ov::text
