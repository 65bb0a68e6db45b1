// Reading a collection and replacing one of its constraints: lookup, `in`,
// len, iteration over (key, constraint) pairs from a snapshot, equality, the
// comparators in use and the text. Every constraint handed out is a copy.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/constraint/py_comparator.hpp"
#include "python/constraint/py_constraint_collection.hpp"
#include "python/constraint/py_constraint.hpp"
#include "text/expression_text.hpp"

namespace ov::py {

// The pairs of a collection as they were when the iterator was made.
struct CollectionSnapshot {
  std::vector<std::pair<std::string, SharedConstraint>> entries;
  std::size_t position = 0;
};

struct PyConstraintCollectionIterator : Class<PyConstraintCollectionIterator, CollectionSnapshot> {
  static constexpr ClassInfo info{.name = "PyConstraintCollectionIterator", .registered = true};
};

namespace {

using M = Members<PyConstraintCollection>;
using I = Members<PyConstraintCollectionIterator>;

Result<SharedConstraint> get_item(const CollectionContent& self, std::string key) {
  auto copy = self.read([&](const core::ConstraintCollection& cc) -> std::optional<core::Constraint> {
    const core::Constraint* found = cc.find(key);
    if (found == nullptr) return std::nullopt;
    return *found;
  });
  if (!copy) return CoreError(ErrorKind::NoConstraintForKey, std::move(key));
  return SharedConstraint(std::move(*copy));
}

// The value is converted here rather than by the binder so that a refusal
// names `constr`.
PyStatus set_item(CollectionContent& self, std::string key, PyObject* constr) {
  auto handle = FromPy<SharedConstraint>::convert(constr);
  if (!handle) return detail::with_note(std::move(handle).error(), "constr");
  const bool replaced = self.write([&](core::ConstraintCollection& cc) {
    core::Constraint* stored = cc.data.find_ptr(key);
    if (stored == nullptr) return false;
    *stored = handle->read([](const core::Constraint& c) { return c; });
    return true;
  });
  if (!replaced) return error_to_pyerr(CoreError(ErrorKind::NoConstraintForKey, std::move(key)));
  return Unit{};
}

std::size_t length(const CollectionContent& self) {
  return self.read([](const core::ConstraintCollection& cc) { return cc.size(); });
}

bool contains(const CollectionContent& self, std::string_view cname) {
  return self.read([&](const core::ConstraintCollection& cc) { return cc.find(cname) != nullptr; });
}

New<PyConstraintCollectionIterator> items(const CollectionContent& self) {
  // Copies first, under the lock; the shared handles are made after it.
  std::vector<std::pair<std::string, core::Constraint>> copies = self.read(
      [](const core::ConstraintCollection& cc) {
        return std::vector<std::pair<std::string, core::Constraint>>(cc.begin(), cc.end());
      });
  CollectionSnapshot snapshot;
  snapshot.entries.reserve(copies.size());
  for (auto& [key, constraint] : copies) snapshot.entries.emplace_back(std::move(key), SharedConstraint(std::move(constraint)));
  return {std::move(snapshot)};
}

PyRef iterator_self(Self<const CollectionSnapshot> self) { return PyRef::borrow(self.obj); }

PyResult<std::optional<PyRef>> iterator_next(CollectionSnapshot& it) {
  if (it.position >= it.entries.size()) return std::optional<PyRef>();
  const auto& [key, constraint] = it.entries[it.position++];
  PyRef name = PyRef::steal(ToPy<std::string>::convert(key));
  if (!name) return PyErr::fetch();
  OV_ASSIGN(auto obj, new_py_constraint(constraint));
  PyObject* pair = PyTuple_Pack(2, name.get(), obj.get());
  if (pair == nullptr) return PyErr::fetch();
  return std::optional<PyRef>(PyRef::steal(pair));
}

// Same count, and every key of `a` in `b` with a matching constraint; the
// order is not compared. One value is locked once.
template <auto Match>
Result<bool> compare_collections(const CollectionContent& self, CollectionContent other) {
  auto walk = [](const core::ConstraintCollection& a, const core::ConstraintCollection& b) -> Result<bool> {
    if (a.size() != b.size()) return false;
    for (const auto& [key, constraint] : a) {
      const core::Constraint* found = b.find(key);
      if (found == nullptr) return false;
      OV_ASSIGN(const bool match, Result<bool>(Match(constraint, *found)));
      if (!match) return false;
    }
    return true;
  };
  if (self.same_value(other)) return self.read([&](const core::ConstraintCollection& a) { return walk(a, a); });
  return self.read([&](const core::ConstraintCollection& a) {
    return other.read([&](const core::ConstraintCollection& b) { return walk(a, b); });
  });
}

// The comparators in use, each at its first appearance.
std::vector<core::Comparator> ctypes(const CollectionContent& self) {
  return self.read([](const core::ConstraintCollection& cc) {
    std::vector<core::Comparator> seen;
    for (const auto& [key, constraint] : cc) {
      if (std::find(seen.begin(), seen.end(), constraint.comparator) == seen.end()) seen.push_back(constraint.comparator);
      if (seen.size() == PyComparator::count) break;
    }
    return seen;
  });
}

std::string collection_text(const CollectionContent& self) {
  return self.read(
      [](const core::ConstraintCollection& cc) { return text::render_constraint_collection(cc, text::RenderOpts{}); });
}

const Items<PyConstraintCollection> kAccessItems{
    M::getitem<&get_item>(),
    M::method<"get(key)", &get_item>(),
    M::setitem<&set_item>(),
    M::len<&length>(),
    M::contains<&contains, "cname">(),
    M::unary<Py_tp_iter, &items>(),
    M::method<"items()", &items>(),
    M::equality<&compare_collections<&same_fields>>(),
    M::method<"equal_contents(other)", &compare_collections<&same_contents>>(),
    M::method<"ctypes()", &ctypes>(),
    M::unary<Py_tp_str, &collection_text>(),
};

const Items<PyConstraintCollectionIterator> kIteratorItems{
    I::unary<Py_tp_iter, &iterator_self>(),
    I::next<&iterator_next>(),
};

}  // namespace
}  // namespace ov::py
