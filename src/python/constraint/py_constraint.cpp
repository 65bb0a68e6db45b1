/*
 * Binds PyConstraint to Python: conversions between Python objects and shared constraint handles,
 * plus the class's constructor, properties, text forms and comparisons. Each accessor runs a
 * closure under the constraint's read lock and returns a value or clone taken inside it. The name
 * setter converts its argument before taking the write lock. Equality and equal_contents share one
 * locking helper that reads self before other.
 */
#include "python/constraint/py_constraint.hpp"

#include <optional>
#include <string>

#include "python/constraint/py_comparator.hpp"
#include "python/expression/build_constraint.hpp"
#include "python/expression/py_expression.hpp"
#include "python/utilities/converters.hpp"
#include "text/expression_text.hpp"

namespace ov::py {
namespace {
// Identity projection for extract_object. The result is the handle stored in the object, so it
// shares that constraint.
SharedConstraint same_constraint(const SharedConstraint& c) { return c; }
}  // namespace

PyResult<PyRef> new_py_constraint(SharedConstraint constraint) {
  return PyConstraint::create(std::move(constraint));
}

PyResult<SharedConstraint> FromPy<SharedConstraint>::convert(PyObject* obj) {
  return extract_object<PyConstraint, &same_constraint>(obj, kConstraintConverter);
}

PyObject* ToPy<SharedConstraint>::convert(SharedConstraint&& constraint) {
  auto obj = new_py_constraint(std::move(constraint));
  if (!obj) {
    std::move(obj).error().restore();
    return nullptr;
  }
  return obj->release();
}

bool same_fields(const core::Constraint& a, const core::Constraint& b) {
  return a.lhs.eq(b.lhs) && a.rhs == b.rhs && a.comparator == b.comparator && a.name == b.name;
}

// rhs and comparator are checked first, so the name lookup in matches_by_name, which can fail,
// runs only when both agree. A mismatch there gives false, not an error.
Result<bool> same_contents(const core::Constraint& a, const core::Constraint& b) {
  if (!(a.rhs == b.rhs) || a.comparator != b.comparator) return false;
  return a.lhs.matches_by_name(b.lhs);
}

namespace {

using M = Members<PyConstraint>;

PyResult<SharedConstraint> new_constraint(OpsOther lhs, OpsOther rhs, core::Comparator cmp,
                                          std::optional<std::string> name) {
  return build_constraint(lhs, rhs, cmp, std::move(name));
}

std::string constraint_name(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return v.name; });
}

// The value is converted here rather than by the binder so that a refusal
// names the property.
PyStatus set_name(const SharedConstraint& c, PyObject* value) {
  auto name = FromPy<std::string>::convert(value);
  if (!name) return detail::with_note(std::move(name).error(), "name");
  // Validation runs inside the write lock, so a refused name leaves name and auto_name unchanged.
  // An accepted one is marked explicit by clearing auto_name.
  Status set = c.write([&](core::Constraint& v) -> Status {
    OV_TRY(core::validate_constraint_name(*name));
    v.name = std::move(*name);
    v.auto_name = false;
    return {};
  });
  if (!set.ok()) return error_to_pyerr(std::move(set).error());
  return Unit{};
}

// A clone, so the returned expression is a separate value once the read lock is released.
core::Expression constraint_lhs(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return v.lhs.clone(); });
}

double constraint_rhs(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return v.rhs; });
}

core::Comparator constraint_comparator(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return v.comparator; });
}

std::string constraint_text(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return text::render_constraint(v, text::RenderOpts{}); });
}

// Both sides under their read locks, self's first; one constraint is locked
// once.
template <auto Compare>
auto compare_constraints(const SharedConstraint& self, SharedConstraint other) {
  // For example, c == c compares c's fields with themselves, so it is True unless rhs is NaN.
  if (self.same_as(other)) return self.read([](const core::Constraint& v) { return Compare(v, v); });
  return self.read([&](const core::Constraint& a) {
    return other.read([&](const core::Constraint& b) { return Compare(a, b); });
  });
}

// str and repr are bound to one function, so both give the same rendered text with default
// options.
const Items<PyConstraint> kConstraintItems{
    M::constructor<"__new__(lhs, rhs, cmp, name=None)", &new_constraint>(),
    M::getter<&constraint_name>("name"),
    M::setter<&set_name>("name"),
    M::getter<&constraint_lhs>("lhs"),
    M::getter<&constraint_rhs>("rhs"),
    M::getter<&constraint_comparator>("comparator"),
    M::unary<Py_tp_str, &constraint_text>(),
    M::unary<Py_tp_repr, &constraint_text>(),
    M::equality<&compare_constraints<&same_fields>>(),
    M::method<"equal_contents(other)", &compare_constraints<&same_contents>>(),
};

}  // namespace
}  // namespace ov::py
