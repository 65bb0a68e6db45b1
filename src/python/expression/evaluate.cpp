// The value of an expression on one sample: a dictionary from variables or
// variable names to values, or one row of a solution. Values are matched to
// the expression's variables by name; the environments of the sample's
// variables are never compared with the expression's.
//
// A row given as a sample view is evaluated under the solution's read lock,
// then the expression's. `evaluate(sol)` over every sample of a solution
// (core::evaluate_on_samples) joins here with the solution's constructors.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model_eval.hpp"
#include "python/sol/views.hpp"
#include "python/utilities/union_error.hpp"
#include "python/expression/py_expression.hpp"
#include "python/variable/py_variable.hpp"
#include "util/index_map.hpp"

namespace ov::py {
namespace {

// A dictionary key: a name, or a variable (standing for its name).
struct SampleKey {
  std::variant<std::string, core::VarRef> value;

  // Equal names; or equal indices into environments of equal content. A name
  // never equals a variable.
  bool operator==(const SampleKey& o) const {
    if (value.index() != o.value.index()) return false;
    if (const auto* name = std::get_if<std::string>(&value)) return *name == std::get<std::string>(o.value);
    const auto& a = std::get<core::VarRef>(value);
    const auto& b = std::get<core::VarRef>(o.value);
    return a.index() == b.index() && a.env().eq(b.env());
  }
};

// The dictionary sample as given: equal keys merged (the first key's place,
// the last value), each with the name it stands for.
struct SampleEntries {
  struct Entry {
    SampleKey key;
    std::string name;
    double value;
  };
  std::vector<Entry> entries;
  // Entries by name, so that only keys of one name are compared.
  util::IndexMap<std::string, std::vector<std::uint32_t>> by_name;

  void insert(SampleKey key, std::string name, double value) {
    std::vector<std::uint32_t>& same_name = by_name[name];
    for (std::uint32_t pos : same_name) {
      if (entries[pos].key == key) {
        entries[pos].value = value;
        return;
      }
    }
    same_name.push_back(static_cast<std::uint32_t>(entries.size()));
    entries.push_back({std::move(key), std::move(name), value});
  }

  // The sample by name: a later name replaces an earlier one's value.
  core::SampleDict names() const {
    core::SampleDict dict;
    for (const Entry& e : entries) dict[e.name] = e.value;
    return dict;
  }
};

// One dictionary entry. Both objects are held by the caller while converters
// run Python code (`_v` lookups, `__float__`).
PyStatus add_entry(SampleEntries& out, PyObject* key, PyObject* value) {
  std::optional<SampleKey> sample_key;
  std::string name;
  if (PyUnicode_Check(key)) {
    auto text = FromPy<std::string>::convert(key);
    if (!text) return std::move(text).error();
    name = *text;
    sample_key = SampleKey{std::move(*text)};
  } else {
    auto var = FromPy<core::VarRef>::convert(key);
    if (!var) return type_error("keys have to be 'str' or 'Variable'");
    auto var_name = var->name();
    if (!var_name.ok()) return error_to_pyerr(std::move(var_name).error());
    name = std::move(var_name).value();
    sample_key = SampleKey{std::move(*var)};
  }
  auto number = FromPy<double>::convert(value);
  if (!number) return std::move(number).error();
  out.insert(std::move(*sample_key), std::move(name), *number);
  return Unit{};
}

PyResult<SampleEntries> dict_sample(PyObject* obj) {
  if (!PyDict_Check(obj)) return not_an_instance(obj, "dict");
  SampleEntries out;
  const Py_ssize_t size = PyDict_GET_SIZE(obj);
  Py_ssize_t pos = 0;
  Py_ssize_t seen = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(obj, &pos, &key, &value)) {
    if (++seen > size) fault("dictionary keys changed during iteration");
    PyRef held_key = PyRef::borrow(key);
    PyRef held_value = PyRef::borrow(value);
    auto added = add_entry(out, held_key.get(), held_value.get());
    if (!added) return std::move(added).error();
    if (PyDict_GET_SIZE(obj) != size) fault("dictionary changed size during iteration");
  }
  return out;
}

// The `sample` argument: a row of a solution, else a dictionary.
struct SampleIn {
  SampleEntries dict;
  std::optional<SolutionRow> row = std::nullopt;
};

}  // namespace

template <>
struct FromPy<SampleIn> {
  static PyResult<SampleIn> convert(PyObject* obj) {
    auto view = FromPy<SolutionRow>::convert(obj);
    if (view) return SampleIn{{}, std::move(*view)};
    PyErr not_a_view = std::move(view).error();
    auto dict = dict_sample(obj);
    if (dict) return SampleIn{std::move(*dict)};
    PyErr as_view = std::move(not_a_view);
    PyErr as_dict = std::move(dict).error();
    return union_extraction_error("SampleIn", {{"Sample", &as_view}, {"Dict", &as_dict}});
  }
};

namespace {

Result<double> evaluate_sample(const ExprContent& self, SampleIn sample) {
  if (sample.row) {
    return sample.row->solution.read([&](const core::Solution& s) {
      return self.read([&](const core::Expression& e) { return core::evaluate_sample_view(e, s, sample.row->row); });
    });
  }
  const core::SampleDict dict = sample.dict.names();
  return self.read([&](const core::Expression& e) { return core::evaluate_dict(e, dict); });
}

const Items<PyExpression> kEvaluateItems{
    Members<PyExpression>::method<"evaluate_sample(sample)", &evaluate_sample>(),
};

}  // namespace
}  // namespace ov::py
