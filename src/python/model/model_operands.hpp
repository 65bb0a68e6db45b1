// Operands of the model's changing operations, turned into expressions before
// the model is locked for writing.
#pragma once

#include <variant>

#include "core/expression.hpp"
#include "error/result.hpp"
#include "python/bind/bind.hpp"
#include "python/expression/py_expression.hpp"

namespace ov::py {

// A new objective from an operand: a copy of an expression (taken under its
// own read lock, so a view of this very model is read before the model is
// locked), 1.0 times a variable (VariableNotExisting), or a number as the
// constant 0.0 + n in the model's environment.
Result<core::Expression> objective_from(const SharedModel& model, const OpsOther& operand);

// What replaces a variable in a substitution, tried in this order: an
// expression argument, a variable argument; else the TypeError "failed to
// extract enum Replacement ('Expr | Var')" listing both failures.
struct ModelReplacement {
  std::variant<ExprContent, core::VarRef> value;
};
template <>
struct FromPy<ModelReplacement> {
  static PyResult<ModelReplacement> convert(PyObject* obj);
};

// An expression argument that must be a PyExpression itself (no `_expr`
// lookup), read under a shared borrow; else the type mismatch naming
// "PyExpression" or the borrow refusal.
struct ExpressionObject {
  ExprContent content;
};
template <>
struct FromPy<ExpressionObject> {
  static PyResult<ExpressionObject> convert(PyObject* obj);
};

}  // namespace ov::py
