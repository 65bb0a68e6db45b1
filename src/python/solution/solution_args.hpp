// Arguments of the solution constructors and column edits that no other
// class takes: flags and the per-sample flag dictionaries.
#pragma once

#include <string>
#include <vector>

#include "core/solution.hpp"
#include "python/bind/bind.hpp"
#include "util/index_map.hpp"

namespace ov::py {

// Exactly True or False, or a NumPy boolean scalar by its truth value; never
// an int. TypeError naming "bool" otherwise.
struct Flag {
  bool value;
};
template <>
struct FromPy<Flag> {
  static PyResult<Flag> convert(PyObject* obj);
};

// A sequence of flags (the list rule).
struct FlagListArg {
  core::FlagList flags;
};
template <>
struct FromPy<FlagListArg> {
  static PyResult<FlagListArg> convert(PyObject* obj);
};

// One sample's constraint flags: a dict of str to flag, in its order.
struct ConstraintFlagsArg {
  util::IndexMap<std::string, std::uint8_t> flags;
};
template <>
struct FromPy<ConstraintFlagsArg> {
  static PyResult<ConstraintFlagsArg> convert(PyObject* obj);
};

// Bound flags by variable name: a dict of str to a sequence of flags, in its
// order.
struct BoundFlagsArg {
  std::vector<std::pair<std::string, core::FlagList>> flags;
};
template <>
struct FromPy<BoundFlagsArg> {
  static PyResult<BoundFlagsArg> convert(PyObject* obj);
};

}  // namespace ov::py
