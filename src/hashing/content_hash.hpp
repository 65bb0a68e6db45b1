// The content hash of a model: a 64-bit value computed from what the model
// says (name, sense, objective, constraints and the variables of its
// environment) with fixed constants, so the same content gives the same
// value in every process and on every run. It does not depend on the order
// in which constraints were added nor on the order of higher-order tables;
// the environment's identity, metadata, auto_name flags and counterpart links
// do not enter it. Floats enter as their bits, -0.0 as 0.0 (the two compare
// equal, and a blob does not keep a zero offset's sign).
#pragma once

#include <cstdint>

#include "core/expression.hpp"
#include "hashing/fx_hash.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::hashing {

// Feeds the expression without finishing: the tag "expr", the offset's bits,
// then the non-zero linear, quadratic and higher-order terms, each part as
// its count and its terms in sorted order.
void expression_hash(const core::Expression& e, FxHasher& h);

// The finished hash of the model. The caller holds the model unchanged for
// the call; the environment is read under its read lock.
std::uint64_t model_hash(const core::Model& model);

}  // namespace ov::hashing
