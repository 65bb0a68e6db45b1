#include "python/utilities/sample_dict.hpp"

#include <utility>

#include "python/utilities/dict_pairs.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

bool SampleKey::operator==(const SampleKey& o) const {
  if (value.index() != o.value.index()) return false;
  if (const auto* name = std::get_if<std::string>(&value)) return *name == std::get<std::string>(o.value);
  const auto& a = std::get<core::VarRef>(value);
  const auto& b = std::get<core::VarRef>(o.value);
  return a.index() == b.index() && a.env().eq(b.env());
}

PyResult<SampleKey> FromPy<SampleKey>::convert(PyObject* obj) {
  if (PyUnicode_Check(obj)) {
    OV_ASSIGN(auto text, FromPy<std::string>::convert(obj));
    return SampleKey{std::move(text)};
  }
  auto var = FromPy<core::VarRef>::convert(obj);
  if (!var) return type_error("keys have to be 'str' or 'Variable'");
  return SampleKey{std::move(*var)};
}

Result<std::string> key_name(const SampleKey& key) {
  if (const auto* name = std::get_if<std::string>(&key.value)) return *name;
  return std::get<core::VarRef>(key.value).name();
}

void DictSample::insert(SampleKey key, std::string name, double value) {
  const auto position = static_cast<std::uint32_t>(entries.size());
  if (!first_of_name.try_emplace(name, position).second) {
    // Only keys of one name can be equal; names met twice are rare, so the
    // entries are searched.
    for (Entry& e : entries) {
      if (e.name == name && e.key == key) {
        e.value = value;
        return;
      }
    }
    if (!repeated_name) repeated_name = name;
  }
  entries.push_back({std::move(key), std::move(name), value});
}

core::SampleDict DictSample::names() const {
  core::SampleDict dict;
  for (const Entry& e : entries) dict[e.name] = e.value;
  return dict;
}

PyResult<DictSample> FromPy<DictSample>::convert(PyObject* obj) {
  if (!PyDict_Check(obj)) return not_an_instance(obj, "dict");
  DictSample out;
  const Py_ssize_t size = PyDict_GET_SIZE(obj);
  out.entries.reserve(static_cast<std::size_t>(size));
  out.first_of_name.reserve(static_cast<std::size_t>(size));
  Py_ssize_t pos = 0;
  Py_ssize_t seen = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(obj, &pos, &key, &value)) {
    // Converting runs Python code that may edit the dict: a change of its size
    // is the caller's mistake, refused as Python's own dict iteration does.
    if (++seen > size) return runtime_error(kDictChanged);
    // Converting runs Python code (`_v` lookups, `__float__`), which must not
    // free the pair under it.
    PyRef held_key = PyRef::borrow(key);
    PyRef held_value = PyRef::borrow(value);
    OV_ASSIGN(auto sample_key, FromPy<SampleKey>::convert(held_key.get()));
    OV_ASSIGN(auto number, FromPy<double>::convert(held_value.get()));
    if (PyDict_GET_SIZE(obj) != size) return runtime_error(kDictChanged);
    auto name = key_name(sample_key);
    if (!name.ok()) {
      if (!out.lost_variable) out.lost_variable.emplace(std::move(name).error());
      continue;
    }
    out.insert(std::move(sample_key), std::move(name).value(), number);
  }
  return out;
}

}  // namespace ov::py
