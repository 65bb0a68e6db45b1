/*
 * Binds bounds and bound sides to Python. A SharedBounds holds an immutable cell that is either
 * resolved core::Bounds or caller-written LazyBounds, and sides() gives both a common LazyBounds
 * view that the getters and equality use. FromPy<LazyBound> converts a `lower=`/`upper=` argument,
 * and FromPy<SharedBounds> hands back the same cell a PyBounds holds. The static constructors make
 * resolved cells, while `__new__` makes a lazy one. PyUnbounded refuses construction, so its class
 * object serves as the unbounded marker.
 */
#include "python/bounds/py_bounds.hpp"

#include "python/bind/bind.hpp"
#include "python/errors/exceptions.hpp"
#include "python/utilities/converters.hpp"
#include "text/environment_text.hpp"

namespace ov::py {

core::LazyBounds SharedBounds::sides() const {
  if (const auto* lazy = std::get_if<core::LazyBounds>(cell.get())) return *lazy;
  const core::Bounds& b = std::get<core::Bounds>(*cell);
  auto side = [](const core::Bound& s) {
    return s.unbounded ? core::LazyBound::unlimited() : core::LazyBound::of(s.value);
  };
  return core::LazyBounds{side(b.lower), side(b.upper)};
}

PyResult<core::LazyBound> FromPy<core::LazyBound>::convert(PyObject* obj) {
  PyTypeObject* unbounded = PyUnbounded::type();
  // Identity with the class object is checked first, since the class, not an instance, is the
  // usual marker.
  if (obj == reinterpret_cast<PyObject*>(unbounded)) return core::LazyBound::unlimited();
  if (obj == Py_None) return core::LazyBound::not_given();
  if (PyFloat_CheckExact(obj)) return core::LazyBound::of(PyFloat_AS_DOUBLE(obj));
  const double value = PyFloat_AsDouble(obj);
  // -1.0 is a valid result, so only -1.0 with a pending error means failure: 2 gives 2.0, and -1
  // gives -1.0 with no error set.
  if (value != -1.0 || !PyErr_Occurred()) return core::LazyBound::of(value);
  // An error that passes through is returned as is; any other is dropped so the object can still
  // be tested as a PyUnbounded instance.
  if (PyErr err = PyErr::fetch(); err.passes_through()) return err;  // else perhaps a marker instance
  if (PyObject_TypeCheck(obj, unbounded)) return core::LazyBound::unlimited();
  return error_of<Exc::PyOrvoModelError>("Expected float, None, or 'Unbounded'");
}

namespace {
SharedBounds same_cell(const SharedBounds& b) { return b; }
}  // namespace

PyResult<SharedBounds> FromPy<SharedBounds>::convert(PyObject* obj) {
  return extract_object<PyBounds, &same_cell>(obj, kBoundsConverter);
}

namespace {

using M = Members<PyBounds>;

// An omitted argument and an explicit None both give a side that is not given.
SharedBounds new_bounds(std::optional<core::LazyBound> lower, std::optional<core::LazyBound> upper) {
  return SharedBounds::of(core::LazyBounds{lower.value_or(core::LazyBound::not_given()),
                                           upper.value_or(core::LazyBound::not_given())});
}

New<PyBounds> resolved(double lower, core::Bound upper) {
  return {SharedBounds::of(core::Bounds{core::Bound::of(lower), upper})};
}
New<PyBounds> binary_bounds() { return resolved(0.0, core::Bound::of(1.0)); }
New<PyBounds> spin_bounds() { return resolved(-1.0, core::Bound::of(1.0)); }
New<PyBounds> integer_bounds() { return resolved(0.0, core::Bound::unlimited()); }
New<PyBounds> real_bounds() { return resolved(0.0, core::Bound::unlimited()); }

// Gives None for not given, the PyUnbounded class object for unbounded, and a new float otherwise;
// only the float creation can fail.
PyRef side_object(const core::LazyBound& side) {
  switch (side.kind) {
    case core::LazyBound::Kind::NotGiven:
      return PyRef::none();
    case core::LazyBound::Kind::Unbounded:
      return PyRef::borrow(reinterpret_cast<PyObject*>(PyUnbounded::type()));
    case core::LazyBound::Kind::Value:
      break;
  }
  return PyRef::steal(PyFloat_FromDouble(side.value));
}

PyResult<PyRef> checked(PyRef obj) {
  // A null PyRef here comes from a failed PyFloat_FromDouble, whose error is still pending.
  if (!obj) return PyErr::fetch();
  return obj;
}

PyResult<PyRef> lower_of(const SharedBounds& b) { return checked(side_object(b.sides().lower)); }
PyResult<PyRef> upper_of(const SharedBounds& b) { return checked(side_object(b.sides().upper)); }

std::string bounds_str(const SharedBounds& b) {
  // Lazy cells have separate str and repr renderings, while a resolved cell renders the same text
  // for both.
  if (const auto* lazy = std::get_if<core::LazyBounds>(b.cell.get())) return text::lazy_bounds_str(*lazy);
  return text::render_bounds(std::get<core::Bounds>(*b.cell));
}

std::string bounds_repr(const SharedBounds& b) {
  if (const auto* lazy = std::get_if<core::LazyBounds>(b.cell.get())) return text::lazy_bounds_repr(*lazy);
  return text::render_bounds(std::get<core::Bounds>(*b.cell));
}

// Sides are equal when both are not given, both unbounded, or both values
// that compare equal as floats (NaN never does; 0.0 equals -0.0).
bool same_side(const core::LazyBound& a, const core::LazyBound& b) {
  return a.kind == b.kind && (a.kind != core::LazyBound::Kind::Value || a.value == b.value);
}

// Compares through sides(), so a resolved cell equals a lazy one with the same sides: binary()
// equals PyBounds(lower=0.0, upper=1.0).
bool bounds_eq(const SharedBounds& self, SharedBounds other) {
  const core::LazyBounds mine = self.sides();
  const core::LazyBounds theirs = other.sides();
  return same_side(mine.lower, theirs.lower) && same_side(mine.upper, theirs.upper);
}

const Items<PyBounds> kBoundsItems{
    M::constructor<"__new__(lower=..., upper=...)", &new_bounds>(),
    M::getter<&lower_of>("lower"),
    M::getter<&upper_of>("upper"),
    M::static_method<"binary()", &binary_bounds>(),
    M::static_method<"spin()", &spin_bounds>(),
    M::static_method<"integer()", &integer_bounds>(),
    M::static_method<"real()", &real_bounds>(),
    M::unary<Py_tp_str, &bounds_str>(),
    M::unary<Py_tp_repr, &bounds_repr>(),
    M::equality<&bounds_eq>(),
};

// Calling PyUnbounded() always raises; the class object itself is the marker.
PyResult<UnboundedMarker> refuse_unbounded() {
  return error_of<Exc::PyOrvoModelError>("Unbounded cannot be instantiated directly. Use the `Unbounded` type.");
}

const char* unbounded_text(const UnboundedMarker&) { return "Unbounded"; }

const Items<PyUnbounded> kUnboundedItems{
    Members<PyUnbounded>::constructor<"__new__()", &refuse_unbounded>(),
    Members<PyUnbounded>::unary<Py_tp_str, &unbounded_text>(),
    Members<PyUnbounded>::unary<Py_tp_repr, &unbounded_text>(),
};

}  // namespace
}  // namespace ov::py
