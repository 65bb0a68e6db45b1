// The binary-spin pass: every variable of the source vtype (Spin for target
// Binary, Binary for target Spin) gets a new variable of the target vtype
// that replaces it in the objective and the constraints (binary 0 is spin
// +1: s = 1 - 2b, b = (1 - s) / 2); the twin of a converted binary, which
// stands for 1 - b, becomes (1 + s) / 2 with it. Solutions map back column
// by column.
//
// Names: prefix + "_" + old name, or, when the environment already holds
// that name, that name + "_" + the Sqids id of [old index] (not tested
// again). Names are computed for every variable under the environment's
// write lock, which is released before any variable is added; only source
// variables enter the artifact's map. Variables are added in map order.
//
// Errors (all External):
//  - a target other than Binary or Spin, before anything changes:
//    CoreError::Transformation "BinarySpinPass: unsupported target vtype
//    '{vtype}'";
//  - BuiltinPassError::Transformation named "binary-spin": the Sqids failure
//    text, "binary-spin lookup ('{old}'): {error}", "binary-spin insert
//    ('{new}'): {error}", "binary-spin substitute: {error}". The variables
//    converted before a lookup or insertion failure stay converted.
#pragma once

#include <optional>
#include <string>

#include "core/environment.hpp"
#include "core/model.hpp"
#include "passes/binary_spin/binary_spin_artifact.hpp"
#include "passes/builtin_transformation.hpp"

namespace ov::passes {

pipeline::TResult<BinarySpinPassArtifact> binary_spin(
    core::Vtype target, const std::optional<std::string>& prefix, core::Model& model);

// Per map entry: a column under the new name of the made kind (Spin when the
// old vtype is Binary, Binary when it is Spin) becomes a column of the old
// kind under the old name (replacing one in place, else appended); then the
// new name's column goes, whatever its kind. Nothing else changes. An old
// vtype other than Binary or Spin with a non-empty map fails with
// BuiltinPassError::Backward.
pipeline::TResult<core::Solution> binary_spin_backward(
    const BinarySpinPassArtifact& artifact, core::Solution solution);
// binary_spin_backward from a solution the caller keeps: only the columns
// that stay as they are get copied.
pipeline::TResult<core::Solution> binary_spin_backward_kept(
    const BinarySpinPassArtifact& artifact, const core::Solution& solution);

class BinarySpinPass final : public TypedTransformation<BinarySpinPass, BinarySpinPassArtifact> {
 public:
  static constexpr std::string_view kId = "orvo_model::binary-spin";
  static constexpr std::string_view kName = "binary-spin";
  static constexpr std::string_view kTag = kId;
  static constexpr auto decode = &decode_binary_spin_artifact;
  static constexpr auto backward = &binary_spin_backward;
  static constexpr auto backward_kept = &binary_spin_backward_kept;

  BinarySpinPass(core::Vtype vtype, std::optional<std::string> prefix);
  core::Vtype vtype() const { return vtype_; }
  const std::optional<std::string>& prefix() const { return prefix_; }
  pipeline::TResult<Artifact> apply(core::Model& model, const pipeline::PassContext&) const {
    return binary_spin(vtype_, prefix_, model);
  }

 private:
  core::Vtype vtype_;
  std::optional<std::string> prefix_;
};

}  // namespace ov::passes
