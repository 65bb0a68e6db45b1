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

}  // namespace ov::py
