// A sample given as a Python dictionary: keys are variable names (str) or
// variables (a PyVariable, or an object whose `_v` holds one), values floats.
// A name and a variable are two keys even when the variable has that name;
// each key stands for its name, read from the variable's own environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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
  // Entries by name, so that only keys of one name are compared.
  util::IndexMap<std::string, std::vector<std::uint32_t>> by_name;
  // The failure to name the first variable key whose variable is gone (that
  // entry is left out); the caller reports it at its own step.
  std::optional<CoreError> lost_variable;

  void insert(SampleKey key, std::string name, double value);
  std::size_t size() const { return entries.size(); }
  // A name that two entries stand for, or null when every name is once.
  const std::string* name_twice() const;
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
