// PyConstraint: the Python handle of one shared constraint (an expression
// without constant compared with a number, under a name). Several objects may
// hold one constraint; every read takes its read lock.
#pragma once

#include "core/constraint.hpp"
#include "python/bind/bind.hpp"
#include "python/utilities/shared_value.hpp"

namespace ov::py {

using SharedConstraint = Shared<core::Constraint>;

struct PyConstraint : Class<PyConstraint, SharedConstraint> {
  static constexpr ClassInfo info{.name = "PyConstraint",
                                  .doc = "PyConstraint(lhs, rhs, cmp, name=None)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};

// A new PyConstraint holding `constraint`; MemoryError when it cannot be
// allocated.
PyResult<PyRef> new_py_constraint(SharedConstraint constraint);

// A constraint argument: a PyConstraint (or the one in an object's `_c`) gives
// a new handle to the same constraint, never a copy; TypeError "Expected
// (Py)Constraint" otherwise.
template <>
struct FromPy<SharedConstraint> {
  static PyResult<SharedConstraint> convert(PyObject* obj);
};

template <>
struct ToPy<SharedConstraint> {
  static PyObject* convert(SharedConstraint&& constraint);
};

// Equality of two constraints: lhs by Expression::eq, rhs exactly (NaN
// never equal), comparator and name; auto_name is not compared.
bool same_fields(const core::Constraint& a, const core::Constraint& b);
// Equality up to names: lhs by Expression::matches_by_name (a's variables
// looked up by name in b's environment), rhs exactly and comparator.
// VariableNotExisting from matches_by_name.
Result<bool> same_contents(const core::Constraint& a, const core::Constraint& b);

}  // namespace ov::py
