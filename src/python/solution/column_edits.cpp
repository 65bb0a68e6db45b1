// Adding, replacing and removing the variable columns of a solution in
// place. Every object sharing the solution sees each change; the write lock
// is held for one column at a time (one call of remove_vars at a time). A column must hold one value per sample,
// so `data` of another length is refused and nothing changes.
#include <string>
#include <utility>
#include <vector>

#include "python/solution/constructor_frame.hpp"
#include "python/solution/py_solution.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/sample_dict.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {
namespace {

// An item of `vtypes`: None or a PyVtype.
struct MaybeVtype {
  std::optional<core::Vtype> vtype;
};

}  // namespace

template <>
struct FromPy<MaybeVtype> {
  static PyResult<MaybeVtype> convert(PyObject* obj) {
    if (obj == Py_None) return MaybeVtype{};
    OV_ASSIGN(auto vtype, FromPy<core::Vtype>::convert(obj));
    return MaybeVtype{vtype};
  }
};

namespace {

// A variable key's own vtype wins over the argument; a name is Binary by default.
Status add_column(const SharedSolution& solution, const SampleKey& key, std::vector<double> data,
                  std::optional<core::Vtype> vtype) {
  OV_ASSIGN(std::string name, key_name(key));
  core::Vtype kind_of = vtype.value_or(core::Vtype::Binary);
  if (const auto* var = std::get_if<core::VarRef>(&key.value)) {
    OV_ASSIGN(kind_of, var->vtype());
  }
  const std::optional<core::ColumnKind> kind = core::column_kind_of(kind_of);
  if (!kind) return {};
  return solution.write([&](core::Solution& s) -> Status {
    const std::size_t expected = s.num_samples();
    if (data.size() != expected) return wrong_value_count(name, data.size(), expected);
    return s.samples.insert_column(*kind, std::move(name), std::move(data), std::nullopt);
  });
}

Status remove_column(const SharedSolution& solution, const SampleKey& key) {
  OV_ASSIGN(std::string name, key_name(key));
  solution.write([&](core::Solution& s) { s.samples.remove(name); });
  return {};
}

Status add_var(SharedSolution& self, SampleKey var, std::vector<double> data, std::optional<core::Vtype> vtype) {
  return add_column(self, var, std::move(data), vtype);
}

Status add_vars(SharedSolution& self, std::vector<SampleKey> vars, std::vector<std::vector<double>> data,
                std::optional<std::vector<MaybeVtype>> vtypes) {
  std::size_t positions = std::min(vars.size(), data.size());
  if (vtypes) positions = std::min(positions, vtypes->size());
  for (std::size_t i = 0; i < positions; ++i) {
    OV_TRY(add_column(self, vars[i], std::move(data[i]), vtypes ? (*vtypes)[i].vtype : std::nullopt));
  }
  return {};
}

Status remove_var(SharedSolution& self, SampleKey var) { return remove_column(self, var); }

// The names are read first and removed in one pass: one at a time, each
// removal would shift every column behind it. A key whose name cannot be
// read stops there, the names before it removed.
Status remove_vars(SharedSolution& self, std::vector<SampleKey> vars) {
  std::vector<std::string> names;
  names.reserve(vars.size());
  Status stopped;
  for (const SampleKey& key : vars) {
    auto name = key_name(key);
    if (!name.ok()) {
      stopped = std::move(name).error();
      break;
    }
    names.push_back(std::move(name).value());
  }
  self.write([&](core::Solution& s) { s.samples.remove_all(names); });
  return stopped;
}

using M = Members<PySolution>;

const Items<PySolution> kColumnEditItems{
    M::method<"add_var(var, data, vtype)", &add_var>(),
    M::method<"add_vars(vars, data, vtypes)", &add_vars>(),
    M::method<"remove_var(var)", &remove_var>(),
    M::method<"remove_vars(vars)", &remove_vars>(),
};

}  // namespace
}  // namespace ov::py
