// `SerExpression`, version 0: read only. Linear terms use the dense layout.
#pragma once

#include "core/expression.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// A new expression on `env` from version-0 message bytes. Every stored index
// must name a variable of `env` (CoreError::Decoding otherwise).
Result<core::Expression> decode_expression_v0(wire::ByteView bytes, core::SharedEnvironment env);

}  // namespace ov::ser
