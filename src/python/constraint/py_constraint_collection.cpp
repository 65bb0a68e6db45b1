/*
 * Binds PyConstraintCollection: conversions to and from CollectionContent handles, and a
 * no-argument constructor that makes an empty collection of its own.
 */
#include "python/constraint/py_constraint_collection.hpp"

#include "python/utilities/converters.hpp"

namespace ov::py {
namespace {
// Identity projection: the result shares the object's collection or model view instead of copying
// it.
CollectionContent same_content(const CollectionContent& content) { return content; }
}  // namespace

PyResult<PyRef> new_py_constraint_collection(CollectionContent content) {
  return PyConstraintCollection::create(std::move(content));
}

PyResult<CollectionContent> FromPy<CollectionContent>::convert(PyObject* obj) {
  return extract_object<PyConstraintCollection, &same_content>(obj, kConstraintCollectionConverter);
}

PyObject* ToPy<CollectionContent>::convert(CollectionContent&& content) {
  auto obj = new_py_constraint_collection(std::move(content));
  if (!obj) {
    std::move(obj).error().restore();
    return nullptr;
  }
  return obj->release();
}

namespace {

using M = Members<PyConstraintCollection>;

// Each call makes a new shared value, so two constructed collections never share constraints.
CollectionContent new_collection() { return CollectionContent::of(core::ConstraintCollection()); }

const Items<PyConstraintCollection> kCollectionItems{
    M::constructor<"__new__()", &new_collection>(),
};

}  // namespace
}  // namespace ov::py
