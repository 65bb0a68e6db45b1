// `SerExpression`, version 1: the only expression format written. Linear
// terms are sparse (indices and values); quadratic rows and higher-order terms
// are flattened into parallel lists.
#pragma once

#include <cstdint>
#include <vector>

#include "core/expression.hpp"
#include "serializer/expression_reader.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// The written form shares the reading side's record; `linear` holds the
// message's `linear_values`.
using ExpressionMessageV1 = detail::ExpressionFields;

// The non-zero terms (NaN counts as non-zero) and the offset. The caller holds
// the lock of the value that contains the expression.
ExpressionMessageV1 build_expression_message_v1(const core::Expression& e);
wire::Bytes write_expression_message_v1(const ExpressionMessageV1& msg);
// Both steps: the message bytes without envelope.
wire::Bytes encode_expression_v1(const core::Expression& e);

// A new expression on `env` from version-1 message bytes. Every stored index
// must name a variable of `env` (CoreError::Decoding otherwise).
Result<core::Expression> decode_expression_v1(wire::ByteView bytes, core::SharedEnvironment env);

}  // namespace ov::ser
