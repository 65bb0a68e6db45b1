// `SerSolution`: version 1 (written and read) and version 0 (read only).
// Version 1 packs binary and spin columns one bit per value, integer and real
// columns as packed lists, constraint and bound flags as bit matrices;
// version 0 holds one flat value list per kind and the flags per sample.
// Feasibility is never stored: it is derived on reading.
//
// `num_samples` holds the number of samples, also of samples over no
// variables (no columns), so that their flag matrices have their rows; a blob
// without columns that leaves it out has as many samples as counts.
//
// Readers check every length a blob announces against what it carries before
// they build: a decoded solution must have as many entries in every column,
// list and flag list as it has samples, and a blob that would break this is
// refused (CoreError::Decoding) before its columns and flag lists are made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/solution.hpp"
#include "util/index_map.hpp"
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

// ---- version 0 ----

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


// ---- shared by the readers of both versions ----

namespace detail {

// a * b, or nothing when it does not fit 64 bits.
std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b);

// Bit k of an LSB-first bit stream.
inline bool bit_at(wire::ByteView bits, std::uint64_t k) {
  return (bits[static_cast<std::size_t>(k >> 3)] >> (k & 7)) & 1u;
}

// Whether a column of the kind takes x (the check of the column insertions,
// default tolerance), without building anything.
class ValueCheck {
 public:
  bool accepts(core::ColumnKind kind, double x);

 private:
  core::SampleColumn scratch_;
};

// A column a reader is about to build: its values are `length` entries of its
// kind's source, from `first` on, `stride` apart.
struct ColumnSlot {
  core::ColumnKind kind = core::ColumnKind::Real;
  std::uint64_t first = 0;
  std::uint64_t stride = 1;
  std::uint64_t length = 0;
};

// The columns a decoded solution will end with, planned before any is built:
// a repeated name keeps its first position and takes the last slot.
class ColumnPlan {
 public:
  using Map = util::IndexMap<std::string_view, ColumnSlot, util::KeyedHash<std::string>,
                             util::StringEq>;
  void add(std::string_view name, const ColumnSlot& slot);
  const Map& columns() const { return map_; }
  // The first column's length, 0 without columns.
  std::uint64_t num_samples() const;

 private:
  Map map_;
};

// The number of samples of a decoded solution: its columns' length; without
// columns (samples over no variables) the message's num_samples where it is
// written, else the number of its counts.
std::uint64_t sample_count(const ColumnPlan& plan, std::uint64_t num_samples, std::size_t counts);

// The lengths a solution must keep, checked on the plan alone: every column,
// the counts and the present result lists hold `samples` entries. Refused
// with the text the built solution would be refused with.
Status check_shape(const ColumnPlan& plan, std::uint64_t samples, std::size_t counts,
                   std::optional<std::size_t> raw_energies, std::optional<std::size_t> obj_values);
// The refusal of a part (a column, a list, a flag list) of the wrong length.
CoreError length_disagreement(const std::string& what, std::uint64_t len, std::uint64_t expected);

// Refuses a built solution whose parts disagree in length (CoreError::Decoding),
// then derives feasibility from the flag maps: absent when both are empty,
// else the per-sample conjunction.
Status finish_solution(core::Solution& s);

}  // namespace detail

}  // namespace ov::ser
