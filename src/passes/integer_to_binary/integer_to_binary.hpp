// The integer-to-binary pass: every Integer variable x of the environment
// (used by the model or not) with bounds [lower, upper] is replaced by
// lower + sum of w_k * x_b{k} over new Binary variables. With R = upper -
// lower and n its bit length, the weights are 1, 2, ..., 2^(n-2) and then
// R - 2^(n-1) + 1: they add up to R, so every value of the range is reached
// (R = 10 gives 1, 2, 4, 3). A range of 0 (equal bounds, or upper below
// lower) gets no binaries: x becomes the constant lower.
//
// Errors (External):
//  - an unbounded side: BuiltinPassError::Transformation named
//    "integer-to-binary", "Integer variable '{x}' cannot be unbounded at
//    {lower and upper | lower | upper} for this pass.";
//  - a bound beyond 2^53 in magnitude, where weights and values stop being
//    exact: the same error kind, "Integer variable '{x}' has a bound beyond
//    2^53 in magnitude; its values cannot be expanded exactly.";
//  - a core failure adding a binary (a name already taken) or substituting:
//    the core error itself.
// Integer variables before the failing one stay expanded.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model.hpp"
#include "passes/builtin_transformation.hpp"
#include "passes/integer_to_binary/integer_to_binary_artifact.hpp"

namespace ov::passes {

// The weights of a range R (none for 0).
std::vector<std::int64_t> binary_weights(std::uint64_t range);

pipeline::TResult<IntegerToBinaryArtifact> integer_to_binary(core::Model& model);

// Per varmap entry: the integer column rebuilt as offset + sum of weight *
// binary column (the binary columns removed). An entry none of whose
// binaries is in the solution (an integer the model does not use) is
// skipped; one missing among others fails with
// BuiltinPassError::Backward "No entry for variable '{b}' in solution.", a
// value off an integer with SampleIncompatibleVtype, an entry without offset
// with BuiltinPassError::Backward); then identical samples are merged, also
// for an empty varmap.
pipeline::TResult<core::Solution> integer_to_binary_backward(
    const IntegerToBinaryArtifact& artifact, core::Solution solution);

class IntegerToBinaryPass final
    : public TypedTransformation<IntegerToBinaryPass, IntegerToBinaryArtifact> {
 public:
  static constexpr std::string_view kId = "orvo_model::integer-to-binary";
  static constexpr std::string_view kName = "integer-to-binary";
  static constexpr std::string_view kTag = kId;
  static constexpr auto decode = &decode_integer_to_binary_artifact;
  static constexpr auto backward = &integer_to_binary_backward;

  IntegerToBinaryPass() = default;
  pipeline::TResult<Artifact> apply(core::Model& model, const pipeline::PassContext&) const {
    return integer_to_binary(model);
  }
};

}  // namespace ov::passes
