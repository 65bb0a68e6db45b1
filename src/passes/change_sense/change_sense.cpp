/*
 * Switches a model's sense by negating its objective, and undoes that switch on solutions.
 */
#include "passes/change_sense/change_sense.hpp"

#include "core/model.hpp"
#include "core/solution.hpp"
#include "passes/expression_negation.hpp"

namespace ov::passes {

bool change_sense(core::Sense sense, core::Model& model) {
  // Returning false here makes the artifact record no change, so backward leaves solutions as they
  // are.
  if (model.sense == sense) return false;
  negate_in_place(model.objective);
  model.sense = sense;
  return true;
}

core::Solution change_sense_backward(const ChangeSensePassArtifact& artifact,
                                     core::Solution solution) {
  if (!artifact.did_change) return solution;
  if (solution.obj_values) {
    for (double& v : *solution.obj_values) v = -v;
  }
  // Toggles the sense rather than setting it, since the artifact stores only whether a change
  // happened, not the original sense.
  solution.sense = solution.sense == core::Sense::Min ? core::Sense::Max : core::Sense::Min;
  return solution;
}

ChangeSensePass::ChangeSensePass(core::Sense sense, std::vector<std::string> invalidates)
    : TypedTransformation({}, std::move(invalidates)), sense_(sense) {}

}  // namespace ov::passes
