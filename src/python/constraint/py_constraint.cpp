#include "python/constraint/py_constraint.hpp"

#include <string>

#include "python/expression/py_expression.hpp"
#include "python/utilities/converters.hpp"
#include "text/expression_text.hpp"

namespace ov::py {
namespace {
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

namespace {

using M = Members<PyConstraint>;

std::string constraint_name(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return v.name; });
}

core::Expression constraint_lhs(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return v.lhs.clone(); });
}

double constraint_rhs(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return v.rhs; });
}

std::string constraint_text(const SharedConstraint& c) {
  return c.read([](const core::Constraint& v) { return text::render_constraint(v, text::RenderOpts{}); });
}

const Items<PyConstraint> kConstraintItems{
    M::getter<&constraint_name>("name"),
    M::getter<&constraint_lhs>("lhs"),
    M::getter<&constraint_rhs>("rhs"),
    M::unary<Py_tp_str, &constraint_text>(),
    M::unary<Py_tp_repr, &constraint_text>(),
};

}  // namespace
}  // namespace ov::py
