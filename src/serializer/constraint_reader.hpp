// The step both versions of `SerConstraintCollection` take for each
// constraint they read. Used by versions/v0 and versions/v1 only.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/constraint.hpp"
#include "serializer/wire.hpp"

namespace ov::ser::detail {

// Decodes the left-hand side (nested payload), maps the comparator number,
// builds the constraint ("<NN>" means no name) and stores it in `cc`, a
// repeated name taking the earlier one's place.
Status add_decoded_constraint(core::ConstraintCollection& cc, const core::SharedEnvironment& env,
                              wire::ByteView lhs, double rhs, std::uint32_t cmp,
                              std::string_view name);

}  // namespace ov::ser::detail
