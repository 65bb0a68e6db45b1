// `SerConstraintCollection`: version 1 (a list of `SerConstraint` elements,
// written and read) and version 0 (four parallel lists, read only). Every
// left-hand side is a nested `SerExpression` payload, decoded against the
// environment the caller supplies.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/constraint.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// Comparators on the wire: Le 0, Eq 1, Ge 2.
std::uint32_t comparator_wire_number(core::Comparator c);

// What the readers could not give back, in collection order: a left-hand
// side over another environment than the first constraint's
// (DifferentEnvironments: the readers bind every row to the one environment
// they are given), or an index of a non-zero term that its environment no
// longer holds (VariableNotExisting: a variable deleted while a left-hand side
// names it). One read lock per run of constraints over one environment.
Status check_collection_variables(const core::ConstraintCollection& cc);

// The message bytes without envelope: each constraint under its key, its
// left-hand side a nested `SerExpression` payload. `twin_free` as for
// build_expression_message_v1.
wire::Bytes encode_constraint_collection_v1(const core::ConstraintCollection& cc,
                                            const core::SharedEnvironment* twin_free = nullptr);
// The same bytes in pieces of about a megabyte, their concatenation being the
// message: a large collection is written without regrowing one buffer, which
// copied it repeatedly and touched twice its size in fresh pages.
std::vector<wire::Bytes> encode_constraint_collection_pieces_v1(
    const core::ConstraintCollection& cc, const core::SharedEnvironment* twin_free = nullptr);

// A new collection whose left-hand sides are bound to `env`. "<NN>" stands for
// no name (a generated one is given, in element order); a repeated name takes
// the earlier constraint's place. Errors: a wire error anywhere in the message
// comes before any element's own error, and of those the first in element
// order is reported. A large version-1 message is built on several threads
// with the same result and the same error. Version 0 ignores entries beyond
// the shortest of its four lists.
Result<core::ConstraintCollection> decode_constraint_collection_v1(wire::ByteView bytes,
                                                                   core::SharedEnvironment env);
Result<core::ConstraintCollection> decode_constraint_collection_v0(wire::ByteView bytes,
                                                                   core::SharedEnvironment env);

}  // namespace ov::ser
