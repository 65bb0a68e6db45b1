// `SerSolution`, version 1: the only solution format written. Binary and spin
// columns take one bit per value, integer and real columns packed lists,
// constraint and bound flags bit matrices; feasibility is derived on reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/solution.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// The sample-type numbers of both solution versions.
enum class SampleType : std::uint8_t {
  Binary = 0,
  Spin = 1,
  Integer = 2,
  Real = 3,
  InvertedBinary = 4
};

// The whole blob (message, compression layer, envelope stamped version 1).
// Refuses flag lists longer than the number of samples
// (CoreError::SampleIncorrectLength) and times before the Unix epoch
// (CoreError::Internal); compression fails with CoreError::Compression.
Result<wire::Bytes> encode_solution_v1(const core::Solution& s, bool compress,
                                       std::optional<std::int32_t> level);
// The message bytes alone.
Result<wire::Bytes> write_solution_message_v1(const core::Solution& s);

// The parsed message. Views point into the message bytes.
struct SolutionMessageV1 {
  std::uint64_t num_samples = 0;
  std::vector<std::string_view> variable_names;
  std::string_view sense;
  std::optional<wire::ByteView> timing;
  wire::ByteView sample_types;
  wire::ByteView bins;
  std::uint64_t n_bins = 0;
  wire::ByteView spins;
  std::uint64_t n_spins = 0;
  std::vector<std::int64_t> ints;
  std::vector<double> reals;
  std::vector<std::uint64_t> counts;
  std::vector<double> obj_values;
  std::vector<double> raw_energies;
  wire::ByteView constraints;
  std::uint64_t n_constraints = 0;
  wire::ByteView variable_bounds;
  std::uint64_t n_variable_bounds = 0;
  std::vector<std::string_view> constraint_names;
  std::vector<std::string_view> variable_bound_names;
};

Result<SolutionMessageV1> parse_solution_message_v1(wire::ByteView bytes);
// The message's bytes must outlive the call.
Result<core::Solution> solution_from_message_v1(SolutionMessageV1 m);
// Both steps.
Result<core::Solution> decode_solution_message_v1(wire::ByteView bytes);

}  // namespace ov::ser
