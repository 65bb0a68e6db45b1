// The join of several solutions over the same variables into one.
#pragma once

#include <vector>

#include "core/solution.hpp"
#include "error/result.hpp"

namespace ov::core {

// The samples of every solution, in list order, in one solution: the first
// solution's column order, each later one's columns appended by name. Per
// later solution, in this order: every per-sample list must hold one entry
// per sample (check_lengths; the first solution is checked too), the sense
// must be the first's (UnsupportedOperation "solutions with different sense
// cannot be merged."), the set of column names the first's
// (UnsupportedOperation "solutions with different variables cannot be
// merged."), and a non-empty column the kind of the joined one (Dtype naming
// the later column's kind). raw_energies, obj_values, feasible and the
// timing stay only when every solution has them; a constraint or bound
// name that not every solution holds is left out (its flags would not cover
// every sample). The timing keeps the first's start and end, sums the
// totals and joins the named durations by name. Nothing is aggregated.
// Precondition: at least one solution.
Result<Solution> merge_solutions(std::vector<Solution> solutions);

// "binary", "spin", "integer", "real".
std::string_view column_kind_text(ColumnKind kind);

}  // namespace ov::core
