// The backward functions of the built-in passes.
#pragma once

namespace ov::transform {

// Inserts, in the registry, the backward functions of the built-in passes
// that leave solutions unchanged (equality-penalty, ge-to-le,
// reduce-inverted-binary); each checks its artifact's tag.
void register_core_backwards();

}  // namespace ov::transform
