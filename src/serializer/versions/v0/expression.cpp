/*
 * Parses version-0 expression fields, then rebuilds the expression on `env`, passing version 0 to
 * both steps; a parse failure stops before the rebuild.
 */
#include "serializer/versions/v0/expression.hpp"

#include "serializer/expression_reader.hpp"

namespace ov::ser {

Result<core::Expression> decode_expression_v0(wire::ByteView bytes, core::SharedEnvironment env) {
  OV_ASSIGN(detail::ExpressionFields fields, detail::parse_expression(bytes, 0));
  return detail::rebuild_expression(fields, 0, std::move(env));
}

}  // namespace ov::ser
