/*
 * Turns a model to a wanted sense and undoes that on solutions. The forward stores in the artifact
 * whether it changed anything, and only a recorded change makes the backward negate values and
 * toggle the sense.
 */
#include "transform/change_sense/change_sense.hpp"

#include "core/model.hpp"
#include "core/solution.hpp"
#include "transform/expression_negation.hpp"

namespace ov::transform {

bool change_sense(core::Sense sense, core::Model& model) {
  // A matching sense leaves both the objective and the sense alone. The false result becomes
  // did_change in the artifact, which is why the backward then does nothing.
  if (model.sense == sense) return false;
  negate_in_place(model.objective);
  model.sense = sense;
  return true;
}

core::Solution change_sense_backward(const ser::ChangeSensePassArtifact& artifact,
                                     core::Solution solution) {
  if (!artifact.did_change) return solution;
  if (solution.obj_values) {
    for (double& v : *solution.obj_values) v = -v;
  }
  // This toggles the solution's own sense instead of setting the pass's sense, so the result
  // depends on the sense the solution arrives with.
  solution.sense = solution.sense == core::Sense::Min ? core::Sense::Max : core::Sense::Min;
  return solution;
}

ChangeSensePass::ChangeSensePass(core::Sense sense, std::vector<std::string> invalidates)
    : BuiltinTransformation(ids::kChangeSense, "change-sense", {}, std::move(invalidates)),
      sense_(sense) {}

transpiler::TResult<transpiler::ErasedArtifact> ChangeSensePass::forward(
    core::Model& model, const transpiler::PassContext&) const {
  const ser::ChangeSensePassArtifact artifact{change_sense(sense_, model)};
  return erased_artifact(ids::kChangeSense, ser::encode_artifact(artifact));
}

}  // namespace ov::transform
