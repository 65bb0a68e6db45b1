// Arguments of the solution constructors and column edits that no other
// class takes: flags and the per-sample flag dictionaries.
#pragma once

#include <string>
#include <vector>

#include "core/solution.hpp"
#include "python/bind/bind.hpp"
#include "util/index_map.hpp"

namespace ov::py {

// A sequence of flags (the list rule), each read by the bool conversion:
// exactly True or False, or NumPy's boolean scalar; never an int.
struct FlagListArg {
  core::FlagList flags;
};
template <>
struct FromPy<FlagListArg> {
  static PyResult<FlagListArg> convert(PyObject* obj);
};

// One sample's constraint flags: a dict of str to flag (as above), in its order.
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
