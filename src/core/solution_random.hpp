// Solutions of uniformly drawn samples over every variable of an
// environment, reproducible for a given seed.
#pragma once

#include <cstdint>
#include <optional>

#include "core/environment.hpp"
#include "core/solution.hpp"
#include "error/result.hpp"

namespace ov::core {

// n_samples samples drawn from ChaCha12, keyed by the seed's expansion, or
// without a seed by the calling thread's generator. Variable by variable in
// environment order, all samples of one before the next: Binary is the top
// bit of a 32-bit draw, Spin +1 for a set top bit else -1, Integer uniform
// over its bounds (an unbounded side is the int64 limit), Real uniform over
// its bounds (an unbounded side is the largest finite float); an
// InvertedBinary variable takes no draw and gets no column.
//
// Errors, in environment order, before any draw for that variable: a failed
// lookup (VariableNotExisting); an Integer's finite bound outside
// [-2^63, 2^63) (RandomSampling "unexpected bounds."), upper before lower;
// an upper bound below the lower one, a Real range wider than the largest
// float (RandomSampling). Storage for every column is taken before the
// first draw (std::bad_alloc when it cannot be).
//
// The result: the columns, n_samples counts of 1, the monotonic timing of
// keying and drawing, sense Min; not aggregated.
Result<Solution> random_solution(const SharedEnvironment& env, std::uint64_t n_samples,
                                 std::optional<std::uint64_t> seed);

}  // namespace ov::core
