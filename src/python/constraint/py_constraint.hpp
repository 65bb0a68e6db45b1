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

}  // namespace ov::py
