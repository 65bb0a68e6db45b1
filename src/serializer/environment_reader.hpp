// What the two versions of `SerEnvironment` share on the reading side: one
// record with the fields of both, its parser, and the rebuilding of an
// Environment from it. Used by versions/v0 and versions/v1 only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/environment.hpp"
#include "serializer/wire.hpp"

namespace ov::ser::detail {

struct EnvironmentFields {
  std::uint32_t varcount = 0;
  std::uint64_t variables_len = 0;  // version 0 only
  std::vector<std::uint32_t> binary, spin, integer, real;
  // Views into the message bytes, valid while those bytes live.
  std::vector<std::string_view> binary_names, spin_names, integer_names, real_names;
  std::vector<bool> integer_bounds_has_lower, integer_bounds_has_upper;
  std::vector<double> integer_bounds_lower, integer_bounds_upper;
  std::vector<bool> real_bounds_has_lower, real_bounds_has_upper;
  std::vector<double> real_bounds_lower, real_bounds_upper;
  std::vector<std::uint32_t> ghosts;                    // version 0 only
  std::vector<std::uint32_t> inverted_binary;           // v0: the variables; v1: the twins
  std::vector<std::string_view> inverted_binary_names;  // version 0 only
  std::vector<bool> binary_is_inverted;                 // version 1 only
  std::optional<std::uint32_t> next_idx;                // version 1 only
};

// Parses `SerEnvironment` of the given version (0 or 1); fields outside that
// version's table are skipped.
Result<EnvironmentFields> parse_environment(wire::ByteView bytes, int version);

// Rebuilds the environment (fresh identity). Inconsistent lists, repeated
// indices or names, bounds that the vtype refuses and indices that leave no
// next index are refused with CoreError::Decoding.
Result<core::Environment> rebuild_environment(const EnvironmentFields& f, int version);

}  // namespace ov::ser::detail
