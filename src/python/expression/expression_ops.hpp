// Arithmetic on what a PyExpression designates, shared by the expression and
// variable operators, constraint building and quicksum.
//
// Binary forms copy the designated expression under its read lock, release
// it, then read an expression operand under the operand's own read lock: two
// locks are never held together, so `e + e` and sums of two views of one
// model are safe. In-place forms copy an expression operand first (its
// snapshot) and only then take the target's write lock, so `e += r` for an r
// sharing e's value (or two views of one model) adds the value as it was.
// Core errors (DifferentEnvironments, VariableNotExisting) come before any
// change.
#pragma once

#include <cstdint>

#include "core/expression.hpp"
#include "error/result.hpp"
#include "python/bind/bind.hpp"
#include "python/expression/py_expression.hpp"

namespace ov::py {

// e + o, e - o, o - e, e * o as new expressions.
Result<core::Expression> expr_content_add(const ExprContent& e, const OpsOther& o);
Result<core::Expression> expr_content_sub(const ExprContent& e, const OpsOther& o);
Result<core::Expression> expr_content_rsub(const ExprContent& e, const OpsOther& o);
Result<core::Expression> expr_content_mul(const ExprContent& e, const OpsOther& o);
// -e: offset and every coefficient change sign.
core::Expression expr_content_neg(const ExprContent& e);

// The same operations on an expression the caller owns (no lock): `o` is read
// under its own lock.
Status add_operand(core::Expression& target, const OpsOther& o);
Status sub_operand(core::Expression& target, const OpsOther& o);
Status mul_operand(core::Expression& target, const OpsOther& o);

// target op= o, in place on the designated value.
Status expr_content_add_assign(const ExprContent& target, const OpsOther& o);
Status expr_content_sub_assign(const ExprContent& target, const OpsOther& o);
Status expr_content_mul_assign(const ExprContent& target, const OpsOther& o);
Status expr_content_pow_assign(const ExprContent& target, std::uint64_t n);

// Every product of two expressions that Python asks for (operators, powers)
// is sized first: std::bad_alloc (MemoryError) when the terms it may leave
// could need more than 2^25 index slots (distinct terms times their length;
// a binary or spin variable appears at most once in a term), or when its
// pairs of terms would pass through more than 2^28. Expression operands of
// e * o and e *= o above go through it.
void reserve_product(const core::Expression& a, const core::Expression& b);

// base to the power n in place: 0 gives the constant 1.0, 1 leaves it, n >= 2
// multiplies by the base n - 1 times. A power whose value stops changing (a
// binary variable, a spin's cycle of two) ends there; each product is sized
// by reserve_product before it is built; very large exponents of a bounded
// result are reached by squaring. Where a product of the squaring would be
// refused, products by the smaller powers it made stand in for it, so that
// the power is refused (std::bad_alloc) only when no product of the way
// stays within the limits or the way needs more work, all together, than one
// product may do. Results the squaring reaches without a stand-in keep its
// rounding.
Status power_in_place(core::Expression& base, std::uint64_t n);

// n as a count; ValueError "Expected a non-negative number, received: {n}".
PyResult<std::uint64_t> check_non_negative(std::int64_t n);

// The PyOrvoModelError of a power given a modulo.
PyErr modulo_not_supported();

}  // namespace ov::py
