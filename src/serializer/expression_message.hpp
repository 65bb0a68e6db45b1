// `SerExpression`: version 1 (written and read) and version 0 (read only).
// The message holds variable indices only and is decoded against an
// environment the caller supplies. Version 1 writes linear terms sparse
// (indices and values); quadratic rows and higher-order terms are flattened
// into parallel lists in both versions.
#pragma once

#include <cstdint>
#include <vector>

#include "core/expression.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// The message record, with the fields of both versions. The writer fills it
// for version 1 (`linear` holding the message's `linear_values`).
struct ExpressionMessage {
  std::uint32_t num_variables = 0;
  std::vector<bool> active;
  double offset = 0.0;
  std::vector<double> linear;  // `linear` in version 0, `linear_values` in version 1
  std::uint32_t quad_size = 0;
  std::vector<std::uint32_t> quad_neighborhood_indices;
  std::vector<std::uint32_t> quad_neighborhoods;
  std::vector<double> quad_neighborhoods_values;
  std::vector<std::uint32_t> quad_neighborhoods_len;
  std::uint32_t ho_size = 0;
  std::vector<double> ho_values;
  std::vector<std::uint32_t> ho_indices;
  std::vector<std::uint32_t> ho_lens;
  std::vector<std::uint32_t> linear_indices;  // version 1 only
  bool is_new = false;                        // version 1 only
};

using ExpressionMessageV1 = ExpressionMessage;

// The non-zero terms (NaN counts as non-zero) and the offset. The caller holds
// the lock of the value that contains the expression.
ExpressionMessageV1 build_expression_message_v1(const core::Expression& e);
// The same into `msg`, reusing the storage of its lists (one message for many
// expressions allocates only while it grows).
// The variable count leaves out inverted-binary twins, so it looks every
// variable up; `twin_free`, when given, is an environment that the caller
// knows to hold no twin: on it every written index counts (a removed
// variable's too), and a linear expression's count is its number of terms.
void build_expression_message_v1(const core::Expression& e, ExpressionMessageV1& msg,
                                 const core::SharedEnvironment* twin_free = nullptr);
wire::Bytes write_expression_message_v1(const ExpressionMessageV1& msg);
// The message's fields on a sink of wire.hpp, for writing it in place inside
// another message (instantiated for both sinks).
template <typename Sink>
void emit_expression_message_v1(Sink& out, const ExpressionMessageV1& msg);
// Both steps: the message bytes without envelope.
wire::Bytes encode_expression_v1(const core::Expression& e,
                                 const core::SharedEnvironment* twin_free = nullptr);

// A new expression on `env` from message bytes: version 1 reads the sparse
// layout when `is_new` is set, version 0 always the dense one. Every stored
// index must name a variable of `env`; lists that run short and higher-order
// terms of fewer than three indices (which no product leaves) are refused.
// These failures are CoreError::Decoding, after any wire error, and the
// first is reported in this order: linear terms, quadratic rows, higher-order
// terms, each row's or term's length before its indices.
Result<core::Expression> decode_expression_v1(wire::ByteView bytes, core::SharedEnvironment env);
Result<core::Expression> decode_expression_v0(wire::ByteView bytes, core::SharedEnvironment env);
// The same, reading the message into `scratch` (its lists' storage reused
// from one call to the next, for decoding many expressions). `locked`, when
// given, is env's environment under a read lock that the caller holds:
// indices are checked against it without taking the lock again.
Result<core::Expression> decode_expression_v1(wire::ByteView bytes, core::SharedEnvironment env,
                                              ExpressionMessage& scratch,
                                              const core::Environment* locked = nullptr);
Result<core::Expression> decode_expression_v0(wire::ByteView bytes, core::SharedEnvironment env,
                                              ExpressionMessage& scratch,
                                              const core::Environment* locked = nullptr);

}  // namespace ov::ser
