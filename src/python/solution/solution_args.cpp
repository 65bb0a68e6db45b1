/*
 * Converts Python arguments into solution flag data: a sequence of bools into a list of 0 and 1
 * bytes, a dict of str to bool into a name-to-flag map, and a dict of str to bool sequences into
 * name and flag-list pairs in the dict's pair order.
 */
#include "python/solution/solution_args.hpp"

#include <cstdint>
#include <utility>

#include "python/utilities/dict_pairs.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {

namespace {

// One flag as a solution stores it: 1 for true, 0 for false.
PyResult<std::uint8_t> flag(PyObject* obj) {
  OV_ASSIGN(const bool value, FromPy<bool>::convert(obj));
  return static_cast<std::uint8_t>(value ? 1 : 0);
}

}  // namespace

PyResult<FlagListArg> FromPy<FlagListArg>::convert(PyObject* obj) {
  // Any element that is not a bool fails the whole list conversion.
  OV_ASSIGN(auto flags, extract_sequence<std::uint8_t>(obj, &flag));
  return FlagListArg{std::move(flags)};
}

PyResult<ConstraintFlagsArg> FromPy<ConstraintFlagsArg>::convert(PyObject* obj) {
  OV_ASSIGN(auto pairs, dict_pairs(obj));
  ConstraintFlagsArg out;
  out.flags.reserve(pairs.size());
  for (const auto& [k, v] : pairs) {
    OV_ASSIGN(auto name, FromPy<std::string>::convert(k.get()));
    OV_ASSIGN(const std::uint8_t value, flag(v.get()));
    out.flags[std::move(name)] = value;
  }
  return out;
}

PyResult<BoundFlagsArg> FromPy<BoundFlagsArg>::convert(PyObject* obj) {
  OV_ASSIGN(auto pairs, dict_pairs(obj));
  BoundFlagsArg out;
  out.flags.reserve(pairs.size());
  for (const auto& [k, v] : pairs) {
    OV_ASSIGN(auto name, FromPy<std::string>::convert(k.get()));
    // Each value goes through the list conversion above, so the same bool rule holds for every
    // element.
    OV_ASSIGN(auto flags, FromPy<FlagListArg>::convert(v.get()));
    out.flags.emplace_back(std::move(name), std::move(flags.flags));
  }
  return out;
}

}  // namespace ov::py
