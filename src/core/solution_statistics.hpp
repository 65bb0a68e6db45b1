// Statistics of a solution: one number, one constraint name or the list of
// the best samples, computed from its per-sample results. None changes the
// solution.
//
// Ranges: where values (or flags) are combined with the counts, the samples
// 0 .. min(list length, counts length) - 1 are summed, so lists of different
// lengths are never read past their ends. Ranking (cvar, best) uses the IEEE
// total order: -NaN < -inf < ... < -0.0 < +0.0 < ... < +inf < +NaN; best
// leaves NaN out of the ranking.
//
// Errors (all Computation):
//  - the list chosen by the value source is absent: "Field '{}' not evaluated."
//    (before anything else but the checks of beta and alpha);
//  - beta negative, infinite or NaN: "beta needs to be >= 0, is {}";
//  - alpha outside (0, 1]: "alpha not in (0, 1], is {}";
//  - feasible absent: "feasible is not set."; constraints empty:
//    "constraints is not set.".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/solution.hpp"
#include "error/result.hpp"

namespace ov::core {

// A signed integer key whose order is the IEEE total order of doubles.
std::int64_t total_order_key(double v);

// |v - b| <= 2^-52, or |v - b| <= max(|v|, |b|) * 2^-52 (the maximum ignores
// a NaN operand); false whenever a NaN enters a comparison. An infinity is
// close only to itself.
bool close_to_best(double v, double b);

// sum(v_i * c_i) / sum(c_i); NaN for an empty range or all counts 0.
Result<double> expectation_value(const Solution& s, ValueSource source);
// The same with weights c_i * exp(-beta * v_i), not shifted: large beta * |v|
// over- or underflows as IEEE arithmetic gives. beta 0 (either sign) gives
// expectation_value.
Result<double> temperature_weighted(const Solution& s, double beta, ValueSource source);
// The mean of the k = ceil(alpha * n) smallest values (counts ignored, every
// sample once whatever the sense); NaN when there are no values.
Result<double> cvar(const Solution& s, double alpha, ValueSource source);
// Counts of feasible samples over all counts (exact sums, then floats);
// NaN for an empty range or a zero total.
Result<double> feasibility_ratio(const Solution& s);
// A constraint with the most violating samples (each sample once); ties go
// by the map's order. A name even when nothing is violated.
Result<std::string> highest_constraint_violation(const Solution& s);
// The feasible samples whose objective value is close to the best one (the
// smallest number in total order for Min, the largest for Max; a NaN, of
// either sign, decides nothing), in sample order; none when obj_values or
// feasible is absent or nothing in range is feasible; empty when every
// feasible value is NaN.
std::optional<std::vector<std::size_t>> best_samples(const Solution& s);

}  // namespace ov::core
