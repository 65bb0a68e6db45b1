// The change-sense pass: brings a model to a wanted sense by negating its
// objective, and maps solutions back by negating their objective values and
// switching their sense.
#pragma once

#include <string>
#include <vector>

#include "core/sense.hpp"
#include "serializer/artifact_messages.hpp"
#include "transform/builtin_ids.hpp"
#include "transform/builtin_transformation.hpp"

namespace ov::core {
struct Model;
struct Solution;
}  // namespace ov::core

namespace ov::transform {

// False, touching nothing, when the model already has `sense`; otherwise
// negates the objective (negate_in_place), sets the sense and returns true.
bool change_sense(core::Sense sense, core::Model& model);

// With did_change: every objective value's sign flipped (0.0 to -0.0) and the
// solution's own sense switched; raw energies untouched. Otherwise the
// solution as it is.
core::Solution change_sense_backward(const ser::ChangeSensePassArtifact& artifact,
                                     core::Solution solution);

class ChangeSensePass final : public BuiltinTransformation {
 public:
  explicit ChangeSensePass(core::Sense sense,
                           std::vector<std::string> invalidates = {std::string(ids::kSpecs)});
  core::Sense sense() const { return sense_; }
  // Artifact tagged with the pass id; fails only when encoding does.
  transpiler::TResult<transpiler::ErasedArtifact> forward(
      core::Model& model, const transpiler::PassContext& context) const override;

 private:
  core::Sense sense_;
};

}  // namespace ov::transform
