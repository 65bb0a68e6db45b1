// The operators of PyVariable: comparisons that state constraints,
// arithmetic into new expressions, and the inverted-binary twin.
#include <optional>

#include "python/constraint/py_constraint.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/build_constraint.hpp"
#include "python/expression/expression_ops.hpp"
#include "python/expression/py_expression.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {
namespace {

using M = Members<PyVariable>;

// The expression 1·x in x's environment; `add_assign_var` failing returns its error.
Result<core::Expression> single(const core::VarRef& x) {
  core::Expression out(x.env());
  OV_TRY(out.add_assign_var(x, 1.0));
  return out;
}

// The callback refuses `==` only when the right operand is a variable. For example, `x == 3` still
// builds a constraint, while `x == y` raises PyOrvoModelError.
PyResult<PyRef> compare(PyObject* self, PyObject* other, int op) {
  return compare_into_constraint<PyVariable>(self, other, op, [](int op, const OtherOrTuple& right) {
    std::optional<PyErr> refused;
    if (op == Py_EQ && std::holds_alternative<core::VarRef>(right.operand.value)) {
      refused = error_of<Exc::PyOrvoModelError>("cannot use '__eq__' on two PyVariables directly. Use '.is_equal'");
    }
    return refused;
  });
}

// Existence is checked first. An expression operand is handed to `expr_content_add` with x as its
// other operand. A variable of another environment fails `check_same_env` before any expression is
// built.
Result<core::Expression> add(const core::VarRef& x, OpsOther o) {
  OV_TRY(x.check());
  if (const auto* e = std::get_if<ExprContent>(&o.value)) return expr_content_add(*e, OpsOther{x});
  if (const auto* y = std::get_if<core::VarRef>(&o.value)) OV_TRY(core::check_same_env(x.env(), y->env()));
  OV_ASSIGN(core::Expression out, single(x));
  OV_TRY(add_operand(out, o));
  return out;
}

Result<core::Expression> sub(const core::VarRef& x, OpsOther o) {
  // An expression operand is read under its read lock, so the core subtraction sees a stable
  // value.
  if (const auto* e = std::get_if<ExprContent>(&o.value)) {
    return e->read([&](const core::Expression& ee) { return core::varref::sub_expression(x, ee); });
  }
  if (const auto* y = std::get_if<core::VarRef>(&o.value)) return core::varref::sub(x, *y);
  OV_ASSIGN(core::Expression out, single(x));
  // The remaining case is a number c. For example, x - 3 gives 1·x with offset -3.
  out.offset = 0.0 - std::get<double>(o.value);
  return out;
}

// o - x as (-x) + o.
Result<core::Expression> rsub(const core::VarRef& x, OpsOther o) {
  // Negating first lets `add_operand` handle every kind of o, as `add` does.
  OV_ASSIGN(core::Expression out, core::varref::neg(x));
  OV_TRY(add_operand(out, o));
  return out;
}

Result<core::Expression> mul(const core::VarRef& x, OpsOther o) {
  // c * x checks x once, in the product itself.
  if (const double* c = std::get_if<double>(&o.value)) return core::varref::mul_f64(x, *c);
  // Reached only for expression or variable operands.
  OV_TRY(x.check());
  if (const auto* e = std::get_if<ExprContent>(&o.value)) return expr_content_mul(*e, OpsOther{x});
  return core::varref::mul(x, std::get<core::VarRef>(o.value));
}

Result<core::Expression> negate(const core::VarRef& x) { return core::varref::neg(x); }

// The steps run in a set order. A non-integer modulo gives NotImplemented before the existence
// check. An existing variable with any integer modulo then gets `modulo_not_supported`. Otherwise
// the exponent must be a non-negative integer. For example, x ** 2 raises 1·x to the power of 2 in
// place.
PyResult<PyRef> power(const core::VarRef& x, PyObject* exponent, PyObject* modulo) {
  const bool has_modulo = modulo != Py_None;
  if (has_modulo && !FromPy<std::int64_t>::convert(modulo)) return not_implemented();
  if (Status exists = x.check(); !exists.ok()) return error_to_pyerr(std::move(exists).error());
  if (has_modulo) return modulo_not_supported();
  OV_ASSIGN(auto n, FromPy<std::int64_t>::convert(exponent));
  OV_ASSIGN(auto count, check_non_negative(n));
  Result<core::Expression> base = single(x);
  if (!base.ok()) return error_to_pyerr(std::move(base).error());
  core::Expression result = std::move(base).value();
  if (Status done = power_in_place(result, count); !done.ok()) return error_to_pyerr(std::move(done).error());
  return new_py_expression(ExprContent::of(std::move(result)));
}

// The check precedes `not_`, so a gone variable fails here rather than yielding a twin.
Result<core::VarRef> invert(const core::VarRef& x) {
  OV_TRY(x.check());
  return x.not_();
}

// `add` and `mul` serve both operand orders, since they commute. Subtraction needs `rsub`. `~` and
// `inv()` share `invert`.
const Items<PyVariable> kOperatorItems{
    M::richcompare<&compare>(),
    M::binary<Py_nb_add, &add, &add>(),
    M::binary<Py_nb_subtract, &sub, &rsub>(),
    M::binary<Py_nb_multiply, &mul, &mul>(),
    M::power<&power>(),
    M::unary<Py_nb_negative, &negate>(),
    M::unary<Py_nb_invert, &invert>(),
    M::method<"inv()", &invert>(),
};

}  // namespace
}  // namespace ov::py
