// `_to_capsule()` / `_from_capsule(capsule)` of the classes that export one
// object capsule sharing their value. `_from_capsule` makes an object of
// exactly the class, also when called through a subclass.
#include <utility>

#include "python/bounds/py_bounds.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/constraint/py_constraint_collection.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/py_expression.hpp"
#include "python/ffi/capsules.hpp"
#include "python/pipeline/py_pass_context.hpp"
#include "python/solution/py_solution.hpp"

namespace ov::py {
namespace {

// A class whose payload is the handle itself.
template <class Cls, CapsuleKind Kind, PyResult<PyRef> (*Make)(typename Cls::payload_type)>
struct Plain {
  using Handle = typename Cls::payload_type;
  // Copies the handle into a new capsule, so the capsule holds its own counted reference.
  static PyResult<PyRef> to(const Handle& handle) { return make_capsule<Handle>(handle, Kind); }
  // Takes one more reference out of the holder; the capsule keeps its own. `Make` builds an object
  // of exactly `Cls`, whichever class it was called through.
  static PyResult<PyRef> from(Capsule capsule) {
    OV_ASSIGN(auto handle, take_handle<Handle>(capsule.obj, Kind));
    return Make(std::move(handle));
  }
};

// Registers `_to_capsule` as an instance method and `_from_capsule` as a static method, so the
// class receiver is never passed to `From`.
template <class Cls, auto To, auto From>
std::vector<Item> capsule_items() {
  using M = Members<Cls>;
  return {M::template method<"_to_capsule()", To>(), M::template static_method<"_from_capsule(capsule)", From>()};
}

// For classes whose payload is the handle itself, `Plain` supplies both conversions.
template <class Cls, CapsuleKind Kind, PyResult<PyRef> (*Make)(typename Cls::payload_type)>
std::vector<Item> plain_items() {
  using P = Plain<Cls, Kind, Make>;
  return capsule_items<Cls, &P::to, &P::from>();
}

// Adapts `create` to the free-function signature that `Plain`'s `Make` parameter requires.
PyResult<PyRef> new_py_environment(core::SharedEnvironment env) { return PyEnvironment::create(std::move(env)); }
PyResult<PyRef> new_py_bounds(SharedBounds bounds) { return PyBounds::create(std::move(bounds)); }

const Items<PyConstraint> kConstraintCapsule{
    plain_items<PyConstraint, CapsuleKind::Constraint, &new_py_constraint>()};
const Items<PyEnvironment> kEnvironmentCapsule{
    plain_items<PyEnvironment, CapsuleKind::Environment, &new_py_environment>()};
const Items<PyBounds> kBoundsCapsule{
    plain_items<PyBounds, CapsuleKind::Bounds, &new_py_bounds>()};
const Items<PyPassContext> kPassContextCapsule{
    plain_items<PyPassContext, CapsuleKind::PassContext, &new_py_pass_context>()};
const Items<PySolution> kSolutionCapsule{
    plain_items<PySolution, CapsuleKind::Solution, &new_py_solution>()};

// A value of its own or a live view of a model's part: the capsule's kind
// follows the content; the model handle of a view is released as a model.
PyErr unexpected_capsule() { return value_error("input is an unexpected capsule type."); }

// An expression with a value of its own exports that value under the Expression kind. A view
// exports the model handle under the Objective kind, so the reader can rebuild a view rather than
// a copy.
PyResult<PyRef> expression_to_capsule(const ExprContent& content) {
  if (const SharedExpression* e = content.expression()) return make_capsule(*e, CapsuleKind::Expression);
  return make_capsule(*content.model(), CapsuleKind::Objective);
}

// Tries the Expression name first. If that name does not match, the interpreter error from that
// attempt is dropped and the Objective name is tried. Only when both names fail does the caller
// see the generic value error.
PyResult<PyRef> expression_from_capsule(Capsule capsule) {
  if (auto own = take_handle<SharedExpression>(capsule.obj, CapsuleKind::Expression)) {
    return new_py_expression(ExprContent(std::move(*own)));
  }
  if (auto model = take_handle<SharedModel>(capsule.obj, CapsuleKind::Objective)) {
    return new_py_expression(ExprContent::view(std::move(*model)));
  }
  return unexpected_capsule();
}

// Collections follow the same split: a collection of its own goes out as Collection, a model view
// as ModelConstraints with the model handle.
PyResult<PyRef> collection_to_capsule(const CollectionContent& content) {
  if (const SharedCollection* c = content.collection()) return make_capsule(*c, CapsuleKind::Collection);
  return make_capsule(*content.model(), CapsuleKind::ModelConstraints);
}

// Tries the Collection name first, then ModelConstraints. The first error is dropped, and when
// neither name matches the caller gets the generic value error.
PyResult<PyRef> collection_from_capsule(Capsule capsule) {
  if (auto own = take_handle<SharedCollection>(capsule.obj, CapsuleKind::Collection)) {
    return new_py_constraint_collection(CollectionContent(std::move(*own)));
  }
  if (auto model = take_handle<SharedModel>(capsule.obj, CapsuleKind::ModelConstraints)) {
    return new_py_constraint_collection(CollectionContent::view(std::move(*model)));
  }
  return unexpected_capsule();
}

// Expressions and collections call `capsule_items` directly, not `plain_items`, because the
// capsule's kind depends on the content and not on the class alone.
const Items<PyExpression> kExpressionCapsule{
    capsule_items<PyExpression, &expression_to_capsule, &expression_from_capsule>()};
const Items<PyConstraintCollection> kCollectionCapsule{
    capsule_items<PyConstraintCollection, &collection_to_capsule, &collection_from_capsule>()};

}  // namespace
}  // namespace ov::py
