/*
 * Converts Python booleans, lists of them and dicts of them into the flag arguments of solution
 * methods. A single Flag accepts only a Python bool or a numpy bool. The list and dict forms
 * convert each entry through it and store every flag as 1 or 0.
 */
#include "python/sol/solution_args.hpp"

#include <utility>

#include "python/utilities/dict_pairs.hpp"
#include "python/utilities/encode_args.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {

PyResult<Flag> FromPy<Flag>::convert(PyObject* obj) {
  // Only the bool type passes this check, so an integer such as 1 falls through to the type
  // refusal.
  if (PyBool_Check(obj)) return Flag{obj == Py_True};
  if (detail::is_numpy_bool(obj)) {
    // PyObject_IsTrue gives -1 with a Python error set, which is fetched and returned instead of a
    // flag.
    const int truth = PyObject_IsTrue(obj);
    if (truth < 0) return PyErr::fetch();
    return Flag{truth == 1};
  }
  return not_an_instance(obj, "bool");
}

PyResult<FlagListArg> FromPy<FlagListArg>::convert(PyObject* obj) {
  auto list = FromPy<std::vector<Flag>>::convert(obj);
  if (!list) return std::move(list).error();
  FlagListArg out;
  out.flags.reserve(list->size());
  for (Flag f : *list) out.flags.push_back(f.value ? 1 : 0);
  return out;
}

PyResult<ConstraintFlagsArg> FromPy<ConstraintFlagsArg>::convert(PyObject* obj) {
  auto pairs = dict_pairs(obj);
  if (!pairs) return std::move(pairs).error();
  ConstraintFlagsArg out;
  out.flags.reserve(pairs->size());
  // The first key or value that fails to convert ends the whole conversion with its error.
  // Assigning by name lets a later pair overwrite an earlier one that converts to the same name.
  for (const auto& [k, v] : *pairs) {
    auto name = FromPy<std::string>::convert(k.get());
    if (!name) return std::move(name).error();
    auto flag = FromPy<Flag>::convert(v.get());
    if (!flag) return std::move(flag).error();
    out.flags[std::move(*name)] = flag->value ? 1 : 0;
  }
  return out;
}

PyResult<BoundFlagsArg> FromPy<BoundFlagsArg>::convert(PyObject* obj) {
  auto pairs = dict_pairs(obj);
  if (!pairs) return std::move(pairs).error();
  BoundFlagsArg out;
  out.flags.reserve(pairs->size());
  for (const auto& [k, v] : *pairs) {
    auto name = FromPy<std::string>::convert(k.get());
    if (!name) return std::move(name).error();
    auto flags = FromPy<FlagListArg>::convert(v.get());
    if (!flags) return std::move(flags).error();
    // Pairs are appended in the order dict_pairs yields them, each name keeping its own list of
    // flags.
    out.flags.emplace_back(std::move(*name), std::move(flags->flags));
  }
  return out;
}

}  // namespace ov::py
