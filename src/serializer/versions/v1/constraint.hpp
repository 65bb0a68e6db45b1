// `SerConstraintCollection`, version 1: one `SerConstraint` element per
// constraint, each left-hand side a nested expression payload.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/constraint.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// Comparators on the wire: Le 0, Eq 1, Ge 2.
std::uint32_t comparator_wire_number(core::Comparator c);

struct ConstraintMessageV1 {
  wire::Bytes lhs;  // the nested expression payload
  double rhs = 0.0;
  std::uint32_t cmp = 0;
  std::string_view name;  // a view of the constraint's name
};

std::vector<ConstraintMessageV1> build_constraint_messages_v1(const core::ConstraintCollection& cc);
wire::Bytes write_constraint_collection_v1(const std::vector<ConstraintMessageV1>& elements);
// Both steps: the message bytes without envelope.
wire::Bytes encode_constraint_collection_v1(const core::ConstraintCollection& cc);

// A new collection whose left-hand sides are bound to `env`.
Result<core::ConstraintCollection> decode_constraint_collection_v1(wire::ByteView bytes,
                                                                   core::SharedEnvironment env);

}  // namespace ov::ser
