// `SerExpression`, version 1: the only expression format written. Linear
// terms are sparse (indices and values); quadratic rows and higher-order terms
// are flattened into parallel lists.
#pragma once

#include <cstdint>
#include <vector>

#include "core/expression.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

struct ExpressionMessageV1 {
  std::uint32_t num_variables = 0;
  double offset = 0.0;
  std::vector<double> linear_values;
  std::uint32_t quad_size = 0;
  std::vector<std::uint32_t> quad_neighborhood_indices;
  std::vector<std::uint32_t> quad_neighborhoods;
  std::vector<double> quad_neighborhoods_values;
  std::vector<std::uint32_t> quad_neighborhoods_len;
  std::uint32_t ho_size = 0;
  std::vector<double> ho_values;
  std::vector<std::uint32_t> ho_indices;
  std::vector<std::uint32_t> ho_lens;
  std::vector<std::uint32_t> linear_indices;
  bool is_new = true;
};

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
