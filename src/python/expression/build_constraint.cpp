/*
 * Turns the two sides of a Python comparison into a core constraint. reduce folds them into one
 * expression and one number, core::Constraint::new_ checks and builds the constraint, and any core
 * failure on the way becomes a Python exception through error_to_pyerr. FromPy<OtherOrTuple> reads
 * the right side of a comparison, which may carry the name as a second tuple item.
 */
#include "python/expression/build_constraint.hpp"

#include <utility>

#include "python/errors/exceptions.hpp"

namespace ov::py {
namespace {

// The reduced form lhs (comparator) rhs, with rhs as the numeric side; both parts pass straight
// into Constraint::new_.
struct Reduced {
  core::Expression lhs;
  double rhs;
};

// A new expression holding 1.0 times the variable (VariableNotExisting when
// it is missing).
Result<core::Expression> single(const core::VarRef& v) {
  core::Expression out(v.env());
  OV_TRY(out.add_assign_var(v, 1.0));
  return out;
}

// Computes lhs minus rhs while keeping a number operand out of the expression. For example, x + 1
// against 5 gives lhs x + 1 and rhs 5, and 3 against x + 2 gives lhs -(x + 2) and rhs -3, since 3
// <= x + 2 holds exactly when -(x + 2) <= -3. Expression operands are cloned, so neither input
// changes. Precondition: the operands are not both numbers, which build_constraint rejects first.
Result<Reduced> reduce(const OpsOther& lhs, const OpsOther& rhs) {
  if (const auto* a = std::get_if<ExprContent>(&lhs.value)) {
    core::Expression e = a->clone();
    if (const auto* b = std::get_if<ExprContent>(&rhs.value)) {
      OV_TRY(e.add_assign(std::move(b->clone()).neg()));
      return Reduced{std::move(e), 0.0};
    }
    if (const auto* v = std::get_if<core::VarRef>(&rhs.value)) {
      OV_TRY(e.add_assign_var(*v, -1.0));
      return Reduced{std::move(e), 0.0};
    }
    return Reduced{std::move(e), std::get<double>(rhs.value)};
  }
  if (const auto* v = std::get_if<core::VarRef>(&lhs.value)) {
    if (const auto* b = std::get_if<ExprContent>(&rhs.value)) {
      core::Expression e = std::move(b->clone()).neg();
      OV_TRY(e.add_assign_var(*v, 1.0));
      return Reduced{std::move(e), 0.0};
    }
    if (const auto* w = std::get_if<core::VarRef>(&rhs.value)) {
      OV_ASSIGN(core::Expression e, core::varref::sub(*v, *w));
      return Reduced{std::move(e), 0.0};
    }
    OV_ASSIGN(core::Expression e, single(*v));
    return Reduced{std::move(e), std::get<double>(rhs.value)};
  }
  // Here lhs is a number and rhs is an expression or a variable, so both results negate the right
  // side and move -n to the right-hand side.
  const double n = std::get<double>(lhs.value);
  if (const auto* b = std::get_if<ExprContent>(&rhs.value)) {
    return Reduced{std::move(b->clone()).neg(), -n};
  }
  OV_ASSIGN(core::Expression e, single(std::get<core::VarRef>(rhs.value)));
  return Reduced{std::move(e).neg(), -n};
}

}  // namespace

PyResult<SharedConstraint> build_constraint(const OpsOther& lhs, const OpsOther& rhs, core::Comparator comparator,
                                            std::optional<std::string> name) {
  if (std::holds_alternative<double>(lhs.value) && std::holds_alternative<double>(rhs.value)) {
    return error_of<Exc::PyOrvoModelError>("cannot create a constraint from two numerical values.");
  }
  // Environment and variable failures come from reduce, before new_ gets to check the name.
  Result<Reduced> reduced = reduce(lhs, rhs);
  if (!reduced.ok()) return error_to_pyerr(std::move(reduced).error());
  Result<core::Constraint> made =
      core::Constraint::new_(std::move(reduced.value().lhs), reduced.value().rhs, comparator, std::move(name));
  if (!made.ok()) return error_to_pyerr(std::move(made).error());
  return SharedConstraint(std::move(made).value());
}

PyResult<OtherOrTuple> FromPy<OtherOrTuple>::convert(PyObject* obj) {
  auto operand = FromPy<OpsOther>::convert(obj);
  if (operand) return OtherOrTuple{std::move(*operand), std::nullopt};
  // Only a 2-tuple is retried as (operand, name). For anything else, the error from reading the
  // whole object is returned; a bad first item, or a name that does not convert, gives that item's
  // error instead.
  if (!PyTuple_Check(obj) || PyTuple_GET_SIZE(obj) != 2) return std::move(operand).error();
  // Kept as a result: moving the operand out of it first makes GCC's -O3
  // see an uninitialised variant where there is none.
  auto first = FromPy<OpsOther>::convert(PyTuple_GET_ITEM(obj, 0));
  OV_TRY(first);
  OV_ASSIGN(auto name, FromPy<std::string>::convert(PyTuple_GET_ITEM(obj, 1)));
  return OtherOrTuple{std::move(*first), std::move(name)};
}

}  // namespace ov::py
