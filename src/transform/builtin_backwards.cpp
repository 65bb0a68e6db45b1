#include "transform/builtin_backwards.hpp"

#include <string>

#include "transform/builtin_ids.hpp"
#include "transpiler/registry.hpp"

namespace ov::transform {

void register_core_backwards() {
  using transpiler::unchanged_backward;
  transpiler::BackwardRegistry& r = transpiler::BackwardRegistry::instance();
  for (std::string_view id : {ids::kEqualityPenalty, ids::kGeToLe, ids::kReduceInvertedBinary}) {
    r.insert(std::string(id), unchanged_backward(std::string(id)));
  }
}

}  // namespace ov::transform
