// The argument kinds of the adding operations of PyConstraintCollection.
// Each is a union whose forms are tried in a fixed order, the first that
// converts winning; when none does, the TypeError "failed to extract enum
// {Kind} ('{A | B | ...}')" lists every form's failure. Conversions only
// read their argument and take no lock; they may run Python code. They hold
// constraint handles (never copies): copies are made when adding.
//
// NumPy's C interface is needed by every ConstraintsIn conversion, whatever
// the argument; a NumPy that cannot be imported is a fault.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "python/constraint/py_constraint.hpp"
#include "python/constraint/py_constraint_collection.hpp"

namespace ov::py {

// One item of a sequence of named pairs: (name, constraint) and (constraint,
// name) carry a name, a bare constraint none.
struct MaybeNamed {
  SharedConstraint constraint;
  std::optional<std::string> name;
};

// Many constraints, tried in this order:
//   Ca  a one-dimensional NumPy array of objects (its elements are converted
//       when they are added),
//   Cc  another collection's content (not through `_cc`),
//   Cv  a sequence of constraints,
//   Ncv a sequence of MaybeNamed items: as soon as one item is a pair.
struct ConstraintsIn {
  struct Array {
    PyRef array;
  };
  std::variant<Array, CollectionContent, std::vector<SharedConstraint>, std::vector<MaybeNamed>> value;
};

// Names of added constraints: one str (a prefix) or a sequence of str (one
// name per constraint); a str is never split into characters.
struct NameIn {
  std::variant<std::string, std::vector<std::string>> value;
};

// NumPy's failure to load, met while converting an operand: the operation
// raises it, where a refused operand would make the operator answer
// NotImplemented and hide the cause.
struct NumpyUnavailable {
  PyErr error;
};

// The operand of `+=`, tried in this order: one constraint, a tuple
// (constraint, name), many constraints (which needs NumPy, for an operand of
// any other kind too).
struct AddOperand {
  std::variant<SharedConstraint, MaybeNamed, ConstraintsIn, NumpyUnavailable> value;
};

// Adds copies of the constraints to the target (a collection of its own or a
// model's constraints), named by the naming rules of add_constraints; returns
// the keys they were stored under. A collection operand is copied and
// unlocked before the target is locked; a failing add keeps what was added
// before it.
PyResult<std::vector<std::string>> add_constraints_to_collection(const CollectionContent& target, ConstraintsIn in,
                                                                 const std::optional<NameIn>& names);

template <>
struct FromPy<MaybeNamed> {
  static PyResult<MaybeNamed> convert(PyObject* obj);
};
template <>
struct FromPy<ConstraintsIn> {
  static PyResult<ConstraintsIn> convert(PyObject* obj);
};
template <>
struct FromPy<NameIn> {
  static PyResult<NameIn> convert(PyObject* obj);
};
template <>
struct FromPy<AddOperand> {
  static PyResult<AddOperand> convert(PyObject* obj);
};

}  // namespace ov::py
