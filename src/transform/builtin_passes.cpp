#include "transform/builtin_passes.hpp"

#include <string>

namespace ov::transform {

void register_core_backwards() {
  transpiler::BackwardRegistry& registry = transpiler::BackwardRegistry::instance();
  BuiltinTransformations::each([&]<class P>() {
    registry.insert(std::string(P::kId),
                    [](const transpiler::ErasedArtifact& artifact,
                       core::Solution solution) -> transpiler::TResult<core::Solution> {
                      auto decoded = read_artifact<P>(artifact);
                      if (!decoded.ok()) return std::move(decoded).error();
                      return P::backward(decoded.value(), std::move(solution));
                    });
  });
}

}  // namespace ov::transform
