// A dict's pairs taken before any of them is converted: converting a key or
// a value may run Python code that edits the dict, and iterating a dict while
// it changes is undefined. The pairs are held, so they outlive such edits.
#pragma once

#include <utility>
#include <vector>

#include "python/bind/bind.hpp"

namespace ov::py {

using DictPairs = std::vector<std::pair<PyRef, PyRef>>;

// The RuntimeError text for a dict edited while it is converted.
inline constexpr const char* kDictChanged = "dictionary changed during iteration";

// The pairs of a dict (or subclass instance), held, in its order; else
// TypeError naming "dict".
PyResult<DictPairs> dict_pairs(PyObject* obj);

// After converting `pairs` taken from `dict`: RuntimeError "dictionary changed
// during iteration" unless the dict still holds exactly them (same size, each
// key bound to the same value object); an error raised by a key's lookup
// passes through.
PyStatus require_dict_unchanged(PyObject* dict, const DictPairs& pairs);

}  // namespace ov::py
