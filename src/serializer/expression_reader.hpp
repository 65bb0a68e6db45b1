// What the two versions of `SerExpression` share on the reading side: one
// record with the fields of both, its parser, and the rebuilding of an
// Expression from it. Used by versions/v0 and versions/v1 only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/expression.hpp"
#include "serializer/wire.hpp"

namespace ov::ser::detail {

struct ExpressionFields {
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

// Parses `SerExpression` of the given version (0 or 1).
Result<ExpressionFields> parse_expression(wire::ByteView bytes, int version);

// Rebuilds the expression on `env`. Every index that would be stored must
// name a variable of the environment; lists that run short are refused. Both
// failures are CoreError::Decoding.
Result<core::Expression> rebuild_expression(const ExpressionFields& f, int version,
                                            core::SharedEnvironment env);

}  // namespace ov::ser::detail
