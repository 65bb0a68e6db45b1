// A sample given as a Python dictionary: keys are variable names (str) or
// variables (a PyVariable, or an object whose `_v` holds one), values floats.
// A name and a variable are two keys even when the variable has that name;
// each key stands for its name, read from the variable's own environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/environment.hpp"
#include "core/solution.hpp"
#include "python/bind/bind.hpp"
#include "util/index_map.hpp"

namespace ov::py {

// A dictionary key: a name, or a variable (standing for its name).
struct SampleKey {
  std::variant<std::string, core::VarRef> value;

  // Equal names; or equal indices into environments of equal content. A name
  // never equals a variable.
  bool operator==(const SampleKey& o) const;
};

// A key argument (column edits, variable lists): str or variable, else
// TypeError "keys have to be 'str' or 'Variable'".
template <>
struct FromPy<SampleKey> {
  static PyResult<SampleKey> convert(PyObject* obj);
};

// The name a key stands for; VariableNotExisting for a variable that is gone.
Result<std::string> key_name(const SampleKey& key);

// The dictionary as given: equal keys merged (the first key's place, the
// last value), each with the name it stands for.
struct DictSample {
  struct Entry {
    SampleKey key;
    std::string name;
    double value;
  };
  std::vector<Entry> entries;
  // The position of the first entry of each name.
  util::IndexMap<std::string, std::uint32_t> first_of_name;
  // The first name that two entries stand for.
  std::optional<std::string> repeated_name;
  // The failure to name the first variable key whose variable is gone (that
  // entry is left out); the caller reports it at its own step.
  std::optional<CoreError> lost_variable;

  void insert(SampleKey key, std::string name, double value);
  std::size_t size() const { return entries.size(); }
  bool has_name(std::string_view name) const { return first_of_name.find_ptr(name) != nullptr; }
  // A name that two entries stand for, or null when every name is once.
  const std::string* name_twice() const { return repeated_name ? &*repeated_name : nullptr; }
  // The sample by name: a later name replaces an earlier one's value.
  core::SampleDict names() const;
};

// A dict (or subclass instance), else TypeError naming "dict"; read in its
// order. A dict that converting its entries changes is a fault.
template <>
struct FromPy<DictSample> {
  static PyResult<DictSample> convert(PyObject* obj);
};

}  // namespace ov::py
