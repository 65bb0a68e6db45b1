/*
 * Registers a backward function for each built-in transformation row, keyed by its pass id. Each
 * function decodes the artifact with read_artifact for that row, returns a decoding failure as is,
 * and otherwise hands the artifact to the row's own backward.
 */
#include "transform/builtin_passes.hpp"

#include <string>

namespace ov::transform {

void register_core_backwards() {
  transpiler::BackwardRegistry& registry = transpiler::BackwardRegistry::instance();
  BuiltinTransformations::each([&]<class P>() {
    registry.insert(std::string(P::kId),
                    [](const transpiler::ErasedArtifact& artifact,
                       core::Solution solution) -> transpiler::TResult<core::Solution> {
                      OV_ASSIGN(auto decoded, read_artifact<P>(artifact));
                      return P::backward(decoded, std::move(solution));
                    });
  });
}

}  // namespace ov::transform
