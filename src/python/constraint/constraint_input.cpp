/*
 * Converts the arguments of collection adds into tagged inputs. Each converter tries its forms in
 * a fixed order and keeps the first that succeeds; if every form fails, it raises one error
 * listing each form's refusal. MaybeNamed takes (name, constraint), (constraint, name) or a bare
 * constraint. ConstraintsIn takes a one-dimensional object ndarray, another collection, a sequence
 * of constraints or a sequence of MaybeNamed. NameIn takes a prefix string or a sequence of names,
 * and AddOperand takes one constraint, a (constraint, name) pair or a ConstraintsIn.
 */
#include "python/constraint/constraint_input.hpp"

#include <utility>

#include "python/utilities/numpy_array.hpp"
#include "python/utilities/sequence.hpp"
#include "python/utilities/union_error.hpp"

namespace ov::py {
namespace {

// The two items of a tuple of exactly two (borrowed from the tuple).
PyResult<std::pair<PyObject*, PyObject*>> pair_items(PyObject* obj) {
  if (!PyTuple_Check(obj)) return not_an_instance(obj, "tuple");
  const Py_ssize_t size = PyTuple_GET_SIZE(obj);
  // Only exactly two items pass: a tuple of three gives ValueError "expected tuple of length 2,
  // but got tuple of length 3".
  if (size != 2) {
    return value_error("expected tuple of length 2, but got tuple of length " + std::to_string(size));
  }
  return std::pair{PyTuple_GET_ITEM(obj, 0), PyTuple_GET_ITEM(obj, 1)};
}

// (constraint, name).
PyResult<MaybeNamed> constraint_then_name(PyObject* obj) {
  OV_ASSIGN(auto items, pair_items(obj));
  OV_ASSIGN(auto constraint, FromPy<SharedConstraint>::convert(items.first));
  OV_ASSIGN(auto name, FromPy<std::string>::convert(items.second));
  return MaybeNamed{std::move(constraint), std::move(name)};
}

// (name, constraint).
PyResult<MaybeNamed> name_then_constraint(PyObject* obj) {
  OV_ASSIGN(auto items, pair_items(obj));
  OV_ASSIGN(auto name, FromPy<std::string>::convert(items.first));
  OV_ASSIGN(auto constraint, FromPy<SharedConstraint>::convert(items.second));
  return MaybeNamed{std::move(constraint), std::move(name)};
}

PyResult<ConstraintsIn::Array> object_vector(PyObject* obj) {
  if (!is_ndarray(obj)) return not_an_instance(obj, "ndarray");
  if (!is_object_vector(obj)) return type_error("expected a one-dimensional array of objects");
  return ConstraintsIn::Array{PyRef::borrow(obj)};
}

// Another collection object itself; an exclusively borrowed one (the
// collection whose method is running) is refused.
PyResult<CollectionContent> collection_object(PyObject* obj) {
  if (!PyConstraintCollection::check(obj)) return not_an_instance(obj, PyConstraintCollection::info.name);
  BorrowFlag& flag = PyConstraintCollection::borrow_flag(obj);
  // The shared borrow is held only while the payload is taken, so a collection passed to its own
  // mutating method is refused here.
  if (!flag.try_shared()) return runtime_error(kAlreadyMutablyBorrowed);
  CollectionContent content = PyConstraintCollection::payload(obj);
  flag.release_shared();
  return content;
}

}  // namespace

PyResult<MaybeNamed> FromPy<MaybeNamed>::convert(PyObject* obj) {
  auto named_a = name_then_constraint(obj);
  if (named_a) return std::move(*named_a);
  auto named_b = constraint_then_name(obj);
  if (named_b) return std::move(*named_b);
  auto bare = FromPy<SharedConstraint>::convert(obj);
  if (bare) return MaybeNamed{std::move(*bare), std::nullopt};
  // All three errors are kept so the message shows why each form failed.
  return union_extraction_error("MaybeNamedVariants", {{"NamedA", &named_a.error()},
                                                       {"NamedB", &named_b.error()},
                                                       {"Not", &bare.error()}});
}

PyResult<ConstraintsIn> FromPy<ConstraintsIn>::convert(PyObject* obj) {
  // NumPy must load before any form is tried, even for input that is no array, and a load failure
  // ends the conversion.
  OV_TRY(require_numpy());
  auto array = object_vector(obj);
  if (array) return ConstraintsIn{std::move(*array)};
  auto collection = collection_object(obj);
  if (collection) return ConstraintsIn{std::move(*collection)};
  // Tried before the named form, so a sequence of bare constraints becomes plain; a sequence
  // mixing bare and named items falls through to the named form, whose items may be bare.
  auto plain = FromPy<std::vector<SharedConstraint>>::convert(obj);
  if (plain) return ConstraintsIn{std::move(*plain)};
  auto named = FromPy<std::vector<MaybeNamed>>::convert(obj);
  if (named) return ConstraintsIn{std::move(*named)};
  return union_extraction_error("ConstraintsIn", {{"Ca", &array.error()},
                                                  {"Cc", &collection.error()},
                                                  {"Cv", &plain.error()},
                                                  {"Ncv", &named.error()}});
}

PyResult<NameIn> FromPy<NameIn>::convert(PyObject* obj) {
  auto prefix = FromPy<std::string>::convert(obj);
  if (prefix) return NameIn{std::move(*prefix)};
  auto names = FromPy<std::vector<std::string>>::convert(obj);
  if (names) return NameIn{std::move(*names)};
  return union_extraction_error("NameIn", {{"S", &prefix.error()}, {"SV", &names.error()}});
}

PyResult<AddOperand> FromPy<AddOperand>::convert(PyObject* obj) {
  // Only the (constraint, name) order is tried for a single pair, so (name, constraint) is
  // accepted only inside a sequence through ConstraintsIn.
  auto one = FromPy<SharedConstraint>::convert(obj);
  if (one) return AddOperand{std::move(*one)};
  auto named = constraint_then_name(obj);
  if (named) return AddOperand{std::move(*named)};
  // NumPy is needed only after the single forms fail; a load error that does not pass through is
  // stored in the operand instead of raised, and add_in_place returns it when it handles the
  // operand.
  if (PyStatus loaded = require_numpy(); !loaded) {
    PyErr error = std::move(loaded).error();
    if (error.passes_through()) return error;
    return AddOperand{NumpyUnavailable{std::move(error)}};
  }
  auto many = FromPy<ConstraintsIn>::convert(obj);
  if (many) return AddOperand{std::move(*many)};
  return union_extraction_error("Other", {{"Constr", &one.error()},
                                          {"Tuple", &named.error()},
                                          {"Multi", &many.error()}});
}

}  // namespace ov::py
