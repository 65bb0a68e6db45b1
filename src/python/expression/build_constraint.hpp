// The one way a constraint is stated from Python: two operands (expression,
// variable or number), a comparator and an optional name. The pair is
// reduced to lhs - rhs compared with 0, every number moved to the right-hand
// side; the operands are copied, so the constraint shares nothing with them
// but the environment.
//
// Checks, first failure wins: two numbers (PyOrvoModelError "cannot create a
// constraint from two numerical values."), environments
// (DifferentEnvironments), variables (VariableNotExisting), then the name
// (ConstraintNameInvalid). A generated name ("c{n}") is drawn only on
// success.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/tolerance.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/expression/py_expression.hpp"

namespace ov::py {

PyResult<SharedConstraint> build_constraint(const OpsOther& lhs, const OpsOther& rhs, core::Comparator comparator,
                                            std::optional<std::string> name);

// The right operand of a comparison: an operand, or a tuple of an operand and
// the constraint's name.
struct OtherOrTuple {
  OpsOther operand;
  std::optional<std::string> name;
};

template <>
struct FromPy<OtherOrTuple> {
  static PyResult<OtherOrTuple> convert(PyObject* obj);
};

// The rich comparison of an operand class (self holds `Cls`'s payload):
// `<=`, `==` and `>=` build a constraint, `!=` is the negation of `==`, `<`
// and `>` are not implemented, and so is a right operand that converts to
// nothing. `refuse(op, right)` may answer an error before the constraint is
// built. The self operand is borrowed shared throughout.
template <class Cls, class Refuse>
PyResult<PyRef> compare_into_constraint(PyObject* self, PyObject* other, int op, Refuse&& refuse) {
  if (op == Py_LT || op == Py_GT) return not_implemented();
  if (op == Py_NE) {
    PyRef equal = PyRef::steal(PyObject_RichCompare(self, other, Py_EQ));
    if (!equal) return PyErr::fetch();
    const int truth = PyObject_IsTrue(equal.get());
    if (truth < 0) return PyErr::fetch();
    return PyRef::borrow(truth ? Py_False : Py_True);
  }
  BorrowGuard<Borrow::Shared> guard;
  if (!BorrowGuard<Borrow::Shared>::take(Cls::borrow_flag(self), guard)) {
    return runtime_error(kAlreadyMutablyBorrowed);
  }
  auto right = FromPy<OtherOrTuple>::convert(other);
  if (!right) return not_implemented();
  if (std::optional<PyErr> refused = refuse(op, *right)) return std::move(*refused);
  const core::Comparator comparator =
      op == Py_LE ? core::Comparator::Le : (op == Py_EQ ? core::Comparator::Eq : core::Comparator::Ge);
  OV_ASSIGN(auto made,
            build_constraint(OpsOther{Cls::payload(self)}, right->operand, comparator,
                             std::move(right->name)));
  return new_py_constraint(std::move(made));
}

}  // namespace ov::py
