// `SerEnvironment`: version 1 (written and read) and version 0 (read only).
// Variables travel grouped by vtype, each group an index list with a parallel
// name list; Integer and Real carry their finite bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/environment.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// From this many variables on, a version-1 environment fills its two tables
// on two threads; below it a second thread costs more than it saves.
inline constexpr std::size_t kParallelTablesFrom = 20000;

// The message record. Names are views of the environment's own names, so the
// record is only valid while the environment it was built from is unchanged
// (the caller holds its read lock from building to writing).
struct EnvironmentMessageV1 {
  std::uint32_t varcount = 0;
  std::vector<std::uint32_t> binary, spin, integer, real;
  std::vector<std::string_view> binary_names, spin_names, integer_names, real_names;
  // Flags are one byte each, 0 or 1, as they are written.
  std::vector<std::uint8_t> integer_bounds_has_lower, integer_bounds_has_upper;
  std::vector<double> integer_bounds_lower, integer_bounds_upper;
  std::vector<std::uint8_t> real_bounds_has_lower, real_bounds_has_upper;
  std::vector<double> real_bounds_lower, real_bounds_upper;
  std::vector<std::uint32_t> inverted_binary;
  std::vector<std::uint8_t> binary_is_inverted;
  std::optional<std::uint32_t> next_idx;
  // Not written: whether the environment holds any InvertedBinary variable.
  bool holds_twins = false;
};

// Variables grouped by vtype in the environment's order; InvertedBinary twins
// travel with their Binary variable.
EnvironmentMessageV1 build_environment_message_v1(const core::Environment& env);
// The encoding, in one buffer of exactly its length.
wire::Bytes write_environment_message_v1(const EnvironmentMessageV1& msg);
// Both steps.
wire::Bytes encode_environment_v1(const core::Environment& env);
// Inverted-binary variables travel with their Binary counterpart, so one
// without a counterpart (only a version-0 blob can carry one) has no place in
// the message: refused with InvalidInversion instead of being dropped.
Status check_environment_encodable(const core::Environment& env);

// A new environment (fresh identity) from message bytes of either version.
// Inconsistent lists, repeated indices or names, bounds that the vtype refuses
// and indices that leave no next index are refused with CoreError::Decoding.
// Version 0 carries no next index: it is one past the largest index carried.
// Either version reports the error met first entering the variables one by
// one in message order (a twin just before its Binary): a malformed list or
// refused bounds, or a repeated name or index, the name first at one
// variable. Version 1 fills the name and index tables of an environment of
// kParallelTablesFrom variables or more each on a thread of its own.
Result<core::Environment> decode_environment_v1(wire::ByteView bytes);
Result<core::Environment> decode_environment_v0(wire::ByteView bytes);

}  // namespace ov::ser
