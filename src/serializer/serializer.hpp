// The serializer's entry points: whole blobs (envelope, optional compression,
// the reader chosen by the format version) and nested payloads (the
// sub-objects carried inside other messages). Writers hold no locks of their
// own: the caller holds the read lock of the value being written. Each
// message lives in its own file pair (its writer and the readers of both
// versions): environment_message, expression_message,
// constraint_collection_message, model_message, timing_message,
// solution_message.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/constraint.hpp"
#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/solution.hpp"
#include "serializer/envelope.hpp"

namespace ov::ser {

struct ExpressionMessage;

// ---- environments (blobs stamped version 1) ----
Result<Bytes> encode_environment(const core::Environment& env, bool compress,
                                 std::optional<std::int32_t> level);
// V1 to the version-1 reader, V0 and Legacy to the version-0 reader.
ReadResult<core::Environment> decode_environment(ByteView blob);
Result<core::Environment> decode_nested_environment(ByteView field);

// ---- expressions (blobs stamped version 1) ----
// An expression or collection blob is read against a live environment, and
// the readers refuse an index that it does not hold: so do the writers, with
// VariableNotExisting for the first such index of a non-zero term (a
// variable deleted while the expression names it), before compression's
// errors.
Result<Bytes> encode_expression(const core::Expression& e, bool compress,
                                std::optional<std::int32_t> level);
ReadResult<core::Expression> decode_expression(ByteView blob, core::SharedEnvironment env);
Result<core::Expression> decode_nested_expression(ByteView field, core::SharedEnvironment env);
// The same with the message read into `scratch`, reused from one call to the
// next; `locked` as for decode_expression_v1.
Result<core::Expression> decode_nested_expression(ByteView field, core::SharedEnvironment env,
                                                  ExpressionMessage& scratch,
                                                  const core::Environment* locked = nullptr);

// ---- constraint collections (blobs stamped version 1) ----
Result<Bytes> encode_constraint_collection(const core::ConstraintCollection& cc, bool compress,
                                           std::optional<std::int32_t> level);
ReadResult<core::ConstraintCollection> decode_constraint_collection(ByteView blob,
                                                                    core::SharedEnvironment env);
Result<core::ConstraintCollection> decode_nested_constraint_collection(ByteView field,
                                                                       core::SharedEnvironment env);

// ---- solutions (blobs stamped version 1) ----
Result<Bytes> encode_solution(const core::Solution& s, bool compress,
                              std::optional<std::int32_t> level);
// V0 to the version-0 reader; V1 and Legacy to the version-1 reader.
ReadResult<core::Solution> decode_solution(ByteView blob);

// ---- shared by several messages ----

// A sense as text: "Minimize"/"Min" and "Maximize"/"Max", exactly; anything
// else is CoreError::Decoding "Matching variant not found".
Result<core::Sense> parse_sense(std::string_view text);

}  // namespace ov::ser
