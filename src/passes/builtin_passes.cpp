/*
 * Fills the backward registry from the table of built-in transformations, with one function per
 * row keyed by the pass id.
 */
#include "passes/builtin_passes.hpp"

#include <string>

namespace ov::passes {

void register_core_backwards() {
  pipeline::BackwardRegistry& registry = pipeline::BackwardRegistry::instance();
  BuiltinTransformations::each([&]<class P>() {
    registry.insert(std::string(P::kId),
                    [](const pipeline::ErasedArtifact& artifact,
                       core::Solution solution) -> pipeline::TResult<core::Solution> {
                      // A tag mismatch or a decode failure returns before backward runs.
                      OV_ASSIGN(auto decoded, read_artifact<P>(artifact));
                      return P::backward(decoded, std::move(solution));
                    });
  });
}

}  // namespace ov::passes
