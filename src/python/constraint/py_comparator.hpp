// PyComparator: the relation of a constraint (==, <=, >=) as one shared
// object per variant, numbered as the core's Comparator.
#pragma once

#include "core/tolerance.hpp"
#include "python/utilities/enum_class.hpp"

namespace ov::py {

struct PyComparator : EnumClass<PyComparator, core::Comparator, 3> {
  static constexpr ClassInfo info{.name = "PyComparator",
                                  .doc = "Python-facing wrapper for [`Comparator`].",
                                  .registered = true};
  static constexpr const char* capsule_kind = "comparator";
  static constexpr std::array<EnumVariant, 3> variants{{
      {"Eq", "PyComparator.Eq", "builtins.capsule.comparator.eq"},
      {"Le", "PyComparator.Le", "builtins.capsule.comparator.le"},
      {"Ge", "PyComparator.Ge", "builtins.capsule.comparator.ge"},
  }};
};

// A comparator argument must be a PyComparator: an integer is refused.
template <>
struct FromPy<core::Comparator> {
  static PyResult<core::Comparator> convert(PyObject* obj) { return PyComparator::extract(obj); }
};

// The variant's shared object.
template <>
struct ToPy<core::Comparator> {
  static PyObject* convert(core::Comparator value) {
    auto obj = PyComparator::instance(value);
    if (!obj) {
      std::move(obj).error().restore();
      return nullptr;
    }
    return obj->release();
  }
};

}  // namespace ov::py
