// The change-sense pass: brings a model to a wanted sense by negating its
// objective, and maps solutions back by negating their objective values and
// switching their sense.
#pragma once

#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/sense.hpp"
#include "passes/builtin_ids.hpp"
#include "passes/builtin_transformation.hpp"
#include "passes/change_sense/change_sense_artifact.hpp"

namespace ov::passes {

// False, touching nothing, when the model already has `sense`; otherwise
// negates the objective (negate_in_place), sets the sense and returns true.
bool change_sense(core::Sense sense, core::Model& model);

// With did_change: every objective value's sign flipped (0.0 to -0.0) and the
// solution's own sense switched; raw energies untouched. Otherwise the
// solution as it is.
core::Solution change_sense_backward(const ChangeSensePassArtifact& artifact,
                                     core::Solution solution);

class ChangeSensePass final : public TypedTransformation<ChangeSensePass, ChangeSensePassArtifact> {
 public:
  static constexpr std::string_view kId = "orvo_model::change-sense";
  static constexpr std::string_view kName = "change-sense";
  static constexpr std::string_view kTag = kId;
  static constexpr auto decode = &decode_change_sense_artifact;
  static pipeline::TResult<core::Solution> backward(const Artifact& artifact,
                                                      core::Solution solution) {
    return change_sense_backward(artifact, std::move(solution));
  }

  explicit ChangeSensePass(core::Sense sense,
                           std::vector<std::string> invalidates = {std::string(ids::kSpecs)});
  core::Sense sense() const { return sense_; }
  // Never fails: the forward fails only when encoding does.
  pipeline::TResult<Artifact> apply(core::Model& model, const pipeline::PassContext&) const {
    return Artifact{change_sense(sense_, model)};
  }

 private:
  core::Sense sense_;
};

}  // namespace ov::passes
