// The backward functions of the built-in passes.
#pragma once

namespace ov::transform {

// Inserts, in the registry and in this order, the backward functions of
// binary-spin, change-sense, equality-penalty, ge-to-le, integer-to-binary,
// le-to-eq and reduce-inverted-binary. Each first checks its artifact's tag
// (le-to-eq expects the equality-penalty tag its forward writes), then
// decodes the artifact where there is one and maps the solution; the
// equality-penalty, ge-to-le and reduce-inverted-binary functions leave the
// solution unchanged.
void register_core_backwards();

}  // namespace ov::transform
