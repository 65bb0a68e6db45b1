// PyConstraintCollection: the Python handle of named constraints. An object
// designates one collection for its whole life: a collection of its own
// (shared with whoever was handed the same value), or the constraints of a
// model (a live view: every operation reads or changes the model's
// constraints as they are at that moment, under the model's lock).
//
// Promises:
//  - Reads take the designated value's read lock, changes its write lock, for
//    one call; arguments are converted (Python code may run) before any lock,
//    and result objects are made after its release.
//  - Constraints enter as copies and leave as copies: a collection never
//    shares a stored constraint with a PyConstraint.
//  - One thread never locks one value twice: operands that may designate the
//    same value are compared with `same_value` first, or copied and unlocked
//    before the other is locked.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

#include "core/constraint.hpp"
#include "python/bind/bind.hpp"
#include "python/expression/py_expression.hpp"
#include "python/utilities/shared_value.hpp"

namespace ov::py {

using SharedCollection = Shared<core::ConstraintCollection>;

// What a PyConstraintCollection designates.
class CollectionContent {
 public:
  enum class Tag : std::uintptr_t { Cc = 0, Model = 1 };

  explicit CollectionContent(SharedCollection cc) : value_(std::in_place_index<0>, std::move(cc)) {}
  // A new shared value holding `cc`.
  static CollectionContent of(core::ConstraintCollection cc) {
    return CollectionContent(SharedCollection(std::move(cc)));
  }
  // A live view of the model's constraints.
  static CollectionContent view(SharedModel model) { return CollectionContent(std::move(model)); }

  Tag tag() const { return value_.index() == 0 ? Tag::Cc : Tag::Model; }
  bool is_view() const { return tag() == Tag::Model; }
  // The shared collection, or null for a view.
  const SharedCollection* collection() const { return std::get_if<0>(&value_); }
  // The model, or null for a collection of its own.
  const SharedModel* model() const { return std::get_if<1>(&value_); }

  // Runs f(const core::ConstraintCollection&) under the designated value's
  // read lock (the model's lock for a view).
  template <class F>
  decltype(auto) read(F&& f) const {
    if (const SharedCollection* c = collection()) return c->read(std::forward<F>(f));
    return std::get<1>(value_).read(
        [&](const core::Model& m) -> decltype(auto) { return std::forward<F>(f)(m.constraints); });
  }
  // Runs f(core::ConstraintCollection&) under the designated value's write
  // lock.
  template <class F>
  decltype(auto) write(F&& f) const {
    if (const SharedCollection* c = collection()) return c->write(std::forward<F>(f));
    return std::get<1>(value_).write(
        [&](core::Model& m) -> decltype(auto) { return std::forward<F>(f)(m.constraints); });
  }

  // A copy of the designated collection, taken under the read lock.
  core::ConstraintCollection clone() const {
    return read([](const core::ConstraintCollection& cc) { return cc; });
  }
  // Both designate one value (one lock): never lock both.
  bool same_value(const CollectionContent& o) const {
    if (value_.index() != o.value_.index()) return false;
    if (const SharedCollection* c = collection()) return c->same_as(*o.collection());
    return model()->same_as(*o.model());
  }

 private:
  explicit CollectionContent(SharedModel model) : value_(std::in_place_index<1>, std::move(model)) {}

  std::variant<SharedCollection, SharedModel> value_;
};

struct PyConstraintCollection : Class<PyConstraintCollection, CollectionContent> {
  static constexpr ClassInfo info{
      .name = "PyConstraintCollection",
      .doc = "PyConstraintCollection()\n--\n\n"
             "Python-visible wrapper around either a standalone collection or a model-owned collection.",
      .subclassable = true,
      .registered = true};
};

// A new PyConstraintCollection (of exactly that class) designating
// `content`; MemoryError when the object cannot be allocated.
PyResult<PyRef> new_py_constraint_collection(CollectionContent content);

// A collection argument: a PyConstraintCollection that admits a shared borrow
// (or the one in an object's `_cc`, one level only) gives a new handle to its
// content, never a copy; TypeError "Expected (Py)ConstraintCollection"
// otherwise.
template <>
struct FromPy<CollectionContent> {
  static PyResult<CollectionContent> convert(PyObject* obj);
};

template <>
struct ToPy<CollectionContent> {
  static PyObject* convert(CollectionContent&& content);
};

}  // namespace ov::py
