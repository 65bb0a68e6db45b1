// What both versions of `SerSolution` share on the reading side. Used by
// versions/v0 and versions/v1 only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/solution.hpp"
#include "serializer/wire.hpp"

namespace ov::ser::detail {

// "Minimize"/"Min" and "Maximize"/"Max", exactly; anything else is
// CoreError::Decoding "Matching variant not found".
Result<core::Sense> parse_sense(std::string_view text);

// a * b, or nothing when it does not fit 64 bits.
std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b);

// Bit k of an LSB-first bit stream.
inline bool bit_at(wire::ByteView bits, std::uint64_t k) {
  return (bits[static_cast<std::size_t>(k >> 3)] >> (k & 7)) & 1u;
}

// A decoded solution must keep the lengths every solution keeps (one entry per
// sample in every column, list and flag list); a blob whose parts disagree is
// refused with CoreError::Decoding. Then feasibility is derived from the flag
// maps: absent when both are empty, else the per-sample conjunction.
Status finish_solution(core::Solution& s);

}  // namespace ov::ser::detail
