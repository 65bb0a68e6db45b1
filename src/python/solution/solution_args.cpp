#include "python/solution/solution_args.hpp"

#include <utility>

#include "python/utilities/dict_pairs.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {

PyResult<Flag> FromPy<Flag>::convert(PyObject* obj) {
  OV_ASSIGN(const bool value, FromPy<bool>::convert(obj));
  return Flag{value};
}

PyResult<FlagListArg> FromPy<FlagListArg>::convert(PyObject* obj) {
  OV_ASSIGN(auto list, FromPy<std::vector<Flag>>::convert(obj));
  FlagListArg out;
  out.flags.reserve(list.size());
  for (Flag f : list) out.flags.push_back(f.value ? 1 : 0);
  return out;
}

PyResult<ConstraintFlagsArg> FromPy<ConstraintFlagsArg>::convert(PyObject* obj) {
  OV_ASSIGN(auto pairs, dict_pairs(obj));
  ConstraintFlagsArg out;
  out.flags.reserve(pairs.size());
  for (const auto& [k, v] : pairs) {
    OV_ASSIGN(auto name, FromPy<std::string>::convert(k.get()));
    OV_ASSIGN(auto flag, FromPy<Flag>::convert(v.get()));
    out.flags[std::move(name)] = flag.value ? 1 : 0;
  }
  return out;
}

PyResult<BoundFlagsArg> FromPy<BoundFlagsArg>::convert(PyObject* obj) {
  OV_ASSIGN(auto pairs, dict_pairs(obj));
  BoundFlagsArg out;
  out.flags.reserve(pairs.size());
  for (const auto& [k, v] : pairs) {
    OV_ASSIGN(auto name, FromPy<std::string>::convert(k.get()));
    OV_ASSIGN(auto flags, FromPy<FlagListArg>::convert(v.get()));
    out.flags.emplace_back(std::move(name), std::move(flags.flags));
  }
  return out;
}

}  // namespace ov::py
