// The relation between the two sides of a constraint, and the tolerance rule
// that decides whether it holds on computed values.
//
// A tolerance is checked where it is used, not on entry: every operation that
// takes one reports a bad tolerance (InvalidTolerance) when it first has a
// value to compare or convert under it, even a comparison that holds exactly,
// and never when it has none. So comparing two values always checks it,
// model evaluation checks it at its first sample (a solution without samples
// never reports it), and a typed sample column checks it at its first value
// (a Real column or an empty value list never reports it).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/environment.hpp"
#include "error/result.hpp"

namespace ov::core {

enum class Comparator : std::uint8_t { Eq = 0, Le = 1, Ge = 2 };

// "==", "<=", ">=".
std::string_view comparator_text(Comparator c);
// "Eq", "Le", "Ge" (the debug form).
std::string_view comparator_name(Comparator c);

inline constexpr double kDefaultTolerance = 1e-6;
inline constexpr double kMachineEpsilon = 0x1p-52;

// The tolerance to use: 1e-6 when absent; a present value must be finite and
// in [0, 1), else InvalidTolerance "tol must be in [0.0, 1.0).".
Result<double> resolve_tolerance(std::optional<double> tol);
CoreError invalid_tolerance();

// The tolerance rule with a resolved tolerance: the exact test first, then
// non-finite values fail, then the violation must be at most
// max(1, |lhs|, |rhs|) * 2^-52 + tol.
bool holds_with_tolerance(Comparator c, double lhs, double rhs, double tol);

// The same after resolving `tol`; a bad tolerance fails before comparing.
Result<bool> compare_with_tolerance(Comparator c, double lhs, double rhs,
                                    std::optional<double> tol);

// Whether v lies within the bounds under a resolved tolerance; an unbounded
// side always holds (so NaN is within bounds only when both sides are
// unbounded).
bool within_bounds(double v, const Bounds& bounds, double tol);

}  // namespace ov::core
