// PyBounds: a lower and an upper side, either resolved (as a variable holds
// them) or as a caller wrote them before the vtype is known. PyUnbounded: the
// class object itself marks an unbounded side.
//
// Bound arguments (`lower=`, `upper=`) convert in this order: the class
// PyUnbounded itself, None (not given), an exact float, Python's float
// conversion (ints, __float__, __index__), an instance of PyUnbounded; else
// PyOrvoModelError "Expected float, None, or 'Unbounded'". Non-finite values
// are accepted: nothing here checks ranges.
#pragma once

#include <memory>
#include <variant>

#include "core/environment.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

// What a PyBounds stands for. Fixed when the cell is made and never written,
// so holders share it without a lock.
using PyBoundsContent = std::variant<core::Bounds, core::LazyBounds>;

struct SharedBounds {
  std::shared_ptr<const PyBoundsContent> cell;

  static SharedBounds of(PyBoundsContent content) {
    return SharedBounds{std::make_shared<PyBoundsContent>(std::move(content))};
  }
  // Both variants as sides: resolved bounds never have a side that is not given.
  core::LazyBounds sides() const;
};

struct PyBounds : Class<PyBounds, SharedBounds> {
  static constexpr ClassInfo info{
      .name = "PyBounds",
      .doc = "PyBounds(lower=..., upper=...)\n--\n\nPython-visible bounds wrapper used across the binding layer.",
      .registered = true};
};

struct UnboundedMarker {};

struct PyUnbounded : Class<PyUnbounded, UnboundedMarker> {
  static constexpr ClassInfo info{
      .name = "PyUnbounded", .doc = "PyUnbounded()\n--\n\n", .subclassable = true, .registered = true};
};

// A bound argument; None gives a side that is not given.
template <>
struct FromPy<core::LazyBound> {
  static PyResult<core::LazyBound> convert(PyObject* obj);
};

// A PyBounds (or the one in an object's `_b`): a handle to the same cell.
template <>
struct FromPy<SharedBounds> {
  static PyResult<SharedBounds> convert(PyObject* obj);
};

}  // namespace ov::py
