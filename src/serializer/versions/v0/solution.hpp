// `SerSolution`, version 0: read only. Values sit in one flat list per kind,
// the per-sample results are held per sample, and constraint names are not
// stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/solution.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// One element of `constraints` or `variable_bounds`: a flag list, or none.
struct OptBoolVec {
  std::optional<core::FlagList> vector;
};

// The parsed message. Views point into the message bytes.
struct SolutionMessageV0 {
  std::uint64_t num_samples = 0;
  std::uint32_t sample_len = 0;
  wire::ByteView sample_types;
  wire::ByteView bins;
  std::vector<std::uint32_t> spins;
  std::vector<std::int64_t> ints;
  std::vector<double> reals;
  std::vector<std::uint64_t> counts;
  std::vector<double> obj_values;
  std::vector<bool> has_obj_value;
  std::vector<double> raw_energies;
  std::vector<bool> has_raw_energy;
  std::optional<std::uint64_t> best_sample_idx;
  std::optional<wire::ByteView> timing;
  std::vector<std::string_view> variable_names;
  std::vector<OptBoolVec> constraints;
  std::vector<OptBoolVec> variable_bounds;
  std::optional<std::string_view> sense;
};

Result<SolutionMessageV0> decode_solution_message_v0(wire::ByteView bytes);
// The message's bytes must outlive the call.
Result<core::Solution> solution_from_message_v0(SolutionMessageV0 m);
// Both steps.
Result<core::Solution> decode_solution_v0(wire::ByteView bytes);

}  // namespace ov::ser
