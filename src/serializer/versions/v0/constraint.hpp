// `SerConstraintCollection`, version 0: four parallel lists. Read only.
#pragma once

#include "core/constraint.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// A new collection whose left-hand sides are bound to `env`; entries beyond
// the shortest of the four lists are ignored.
Result<core::ConstraintCollection> decode_constraint_collection_v0(wire::ByteView bytes,
                                                                   core::SharedEnvironment env);

}  // namespace ov::ser
