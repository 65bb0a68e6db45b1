// The reduce-inverted-binary pass: every InvertedBinary variable ~x of the
// environment is replaced by 1 - x (x its Binary counterpart) in the
// objective and the constraints; the inverted variables stay in the
// environment. Its artifact carries no data.
//
// Errors: an InvertedBinary variable without counterpart (possible in an
// environment read from an old message) fails with
// BuiltinPassError::Transformation named "reduce-inverted-binary",
// "inverted-binary variable '{name}' has no binary counterpart", before
// anything changes; a core failure (a counterpart index that names no
// variable) as External.
#pragma once

#include "passes/builtin_transformation.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::passes {

pipeline::TStatus reduce_inverted_binary(core::Model& model);

class ReduceInvertedBinaryPass final : public ContentFreeTransformation<ReduceInvertedBinaryPass> {
 public:
  static constexpr std::string_view kId = "orvo_model::reduce-inverted-binary";
  static constexpr std::string_view kName = "reduce-inverted-binary";
  static constexpr std::string_view kTag = kId;

  ReduceInvertedBinaryPass() = default;
  pipeline::TResult<Artifact> apply(core::Model& model, const pipeline::PassContext&) const {
    OV_TRY(reduce_inverted_binary(model));
    return NoArtifact{};
  }
};

}  // namespace ov::passes
