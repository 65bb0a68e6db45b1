// Constraints entering and leaving a collection: add_constraint,
// add_constraints, `+=` and remove. Every constraint enters as a copy, made
// under its own read lock; the key comes from the naming rules below and the
// core's add. Order in one call: the object's exclusive borrow, argument
// conversion (Python code, no lock), copies of an operand collection or of an
// array's elements (each under its own lock, released at once), then the
// target's write lock while adding; a failing add leaves what was added
// before it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/constraint/constraint_input.hpp"
#include "python/errors/error_map.hpp"
#include "python/utilities/numpy_array.hpp"

namespace ov::py {
namespace {

using M = Members<PyConstraintCollection>;
using Keys = std::vector<std::string>;

core::Constraint copy_of(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return v; });
}

// The given name of item i of a list ("p_i" under a prefix, names[i] from a
// list); none means the core's default name.
std::optional<std::string> positional_key(const std::optional<NameIn>& names, std::size_t i) {
  if (!names) return std::nullopt;
  if (const auto* prefix = std::get_if<std::string>(&names->value)) return *prefix + "_" + std::to_string(i);
  return std::get<std::vector<std::string>>(names->value)[i];
}

// A named pair's key: its name, or "p_name" under a prefix.
std::string pair_key(const std::optional<NameIn>& names, std::string name) {
  if (!names) return name;
  return std::get<std::string>(names->value) + "_" + name;
}

Status refuse_unusable_names(const ConstraintsIn& in, const std::optional<NameIn>& names) {
  if (!names) return {};
  const auto* list = std::get_if<std::vector<std::string>>(&names->value);
  if (list == nullptr) return {};
  std::size_t expected = 0;
  if (const auto* array = std::get_if<ConstraintsIn::Array>(&in.value)) {
    expected = object_vector_length(array->array.get());
  } else if (const auto* plain = std::get_if<std::vector<SharedConstraint>>(&in.value)) {
    expected = plain->size();
  } else {
    return CoreError(ErrorKind::Internal,
                     "names sequence is not allowed when constraints are provided as ConstraintCollection or as "
                     "a sequence of (name, constraint)/(constraint, name) \nitems");
  }
  if (list->size() != expected) {
    return CoreError(ErrorKind::Internal, "names and constraints must have the same length (got " +
                                              std::to_string(list->size()) + ", expected " +
                                              std::to_string(expected) + ")");
  }
  return {};
}

// Adds copies made beforehand, in order, under the target's write lock.
Result<Keys> add_copies(const CollectionContent& target,
                        std::vector<std::pair<core::Constraint, std::optional<std::string>>> copies) {
  return target.write([&](core::ConstraintCollection& cc) -> Result<Keys> {
    Keys keys;
    keys.reserve(copies.size());
    cc.reserve(cc.size() + copies.size());
    for (auto& [constraint, key] : copies) {
      OV_ASSIGN(std::string stored, cc.add(std::move(constraint), std::move(key)));
      keys.push_back(std::move(stored));
    }
    return keys;
  });
}

// An array's elements are converted and copied before the target is locked;
// an element that is no constraint fails the whole call before anything is
// added. The elements are read through held references, as converting one
// may run Python code that changes the array.
PyResult<Keys> add_array(const CollectionContent& target, const ConstraintsIn::Array& in,
                         const std::optional<NameIn>& names) {
  std::vector<PyRef> items = object_vector_items(in.array.get());
  std::vector<std::pair<core::Constraint, std::optional<std::string>>> copies;
  copies.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto handle = FromPy<SharedConstraint>::convert(items[i].get());
    if (!handle) {
      PyErr err = std::move(handle).error();
      if (err.passes_through()) return err;
      std::string text = describe(err.materialize());
      return error_to_pyerr(with_python_cause(CoreError(ErrorKind::Dtype, std::move(text)), std::move(err)));
    }
    copies.emplace_back(copy_of(*handle), positional_key(names, i));
  }
  items.clear();
  auto keys = add_copies(target, std::move(copies));
  if (!keys.ok()) return error_to_pyerr(std::move(keys).error());
  return std::move(keys).value();
}

Result<Keys> add_plain(const CollectionContent& target, const std::vector<SharedConstraint>& in,
                       const std::optional<NameIn>& names) {
  return target.write([&](core::ConstraintCollection& cc) -> Result<Keys> {
    Keys keys;
    keys.reserve(in.size());
    cc.reserve(cc.size() + in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      OV_ASSIGN(std::string stored, cc.add(copy_of(in[i]), positional_key(names, i)));
      keys.push_back(std::move(stored));
    }
    return keys;
  });
}

Result<Keys> add_named(const CollectionContent& target, std::vector<MaybeNamed>& in,
                       const std::optional<NameIn>& names) {
  return target.write([&](core::ConstraintCollection& cc) -> Result<Keys> {
    Keys keys;
    keys.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      std::optional<std::string> key = in[i].name ? std::optional(pair_key(names, std::move(*in[i].name)))
                                                  : positional_key(names, i);
      OV_ASSIGN(std::string stored, cc.add(copy_of(in[i].constraint), std::move(key)));
      keys.push_back(std::move(stored));
    }
    return keys;
  });
}

// The operand collection is copied and unlocked before the target is locked:
// two views of one model add the entries as they were when the call began.
Result<Keys> add_collection(const CollectionContent& target, const CollectionContent& in,
                            const std::optional<NameIn>& names) {
  core::ConstraintCollection copy = in.clone();
  std::optional<std::string> prefix;
  if (names) prefix = std::get<std::string>(names->value);
  return target.write(
      [&](core::ConstraintCollection& cc) { return cc.extend(std::move(copy), std::move(prefix)); });
}

}  // namespace

PyResult<std::vector<std::string>> add_constraints_to_collection(const CollectionContent& target, ConstraintsIn in,
                                                                 const std::optional<NameIn>& names) {
  if (Status refused = refuse_unusable_names(in, names); !refused.ok()) {
    return error_to_pyerr(std::move(refused).error());
  }
  if (const auto* array = std::get_if<ConstraintsIn::Array>(&in.value)) return add_array(target, *array, names);
  Result<Keys> keys = [&] {
    if (auto* plain = std::get_if<std::vector<SharedConstraint>>(&in.value)) return add_plain(target, *plain, names);
    if (auto* named = std::get_if<std::vector<MaybeNamed>>(&in.value)) return add_named(target, *named, names);
    return add_collection(target, std::get<CollectionContent>(in.value), names);
  }();
  if (!keys.ok()) return error_to_pyerr(std::move(keys).error());
  return std::move(keys).value();
}

namespace {

Result<std::string> add_one(const CollectionContent& target, const SharedConstraint& constraint,
                            std::optional<std::string> name) {
  return target.write(
      [&](core::ConstraintCollection& cc) { return cc.add(copy_of(constraint), std::move(name)); });
}

Result<std::string> add_constraint(CollectionContent& self, SharedConstraint constr, std::optional<std::string> name) {
  return add_one(self, constr, std::move(name));
}

PyResult<Keys> add_constraints(CollectionContent& self, ConstraintsIn constraints, std::optional<NameIn> name) {
  return add_constraints_to_collection(self, std::move(constraints), name);
}

PyResult<PyRef> add_in_place(Self<CollectionContent> self, AddOperand other) {
  PyStatus added = [&]() -> PyStatus {
    if (const auto* one = std::get_if<SharedConstraint>(&other.value)) {
      auto key = add_one(self.value, *one, std::nullopt);
      if (!key.ok()) return error_to_pyerr(std::move(key).error());
    } else if (auto* named = std::get_if<MaybeNamed>(&other.value)) {
      auto key = add_one(self.value, named->constraint, std::move(named->name));
      if (!key.ok()) return error_to_pyerr(std::move(key).error());
    } else if (auto* unavailable = std::get_if<NumpyUnavailable>(&other.value)) {
      return std::move(unavailable->error);
    } else {
      OV_TRY(add_constraints_to_collection(self.value, std::get<ConstraintsIn>(std::move(other.value)),
                                           std::nullopt));
    }
    return Unit{};
  }();
  OV_TRY(added);
  return PyRef::borrow(self.obj);
}

Status remove(CollectionContent& self, std::string key) {
  return self.write([&](core::ConstraintCollection& cc) { return cc.remove(key); });
}

const Items<PyConstraintCollection> kAddItems{
    M::method<"add_constraint(constr, name)", &add_constraint>("Add a constraint to the collection."),
    M::method<"add_constraints(constraints, name)", &add_constraints>(),
    M::method<"remove(key)", &remove>(),
    M::inplace<Py_nb_inplace_add, &add_in_place>(),
};

}  // namespace
}  // namespace ov::py
