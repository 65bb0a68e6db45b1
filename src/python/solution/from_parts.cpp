// PySolution(...): a solution from its parts, stored as given; nothing is
// evaluated. Samples are dictionaries; their columns follow the environment's
// variable order (or the first sample's keys without an environment), and
// every list built holds one entry per sample.
#include <string>
#include <utility>
#include <vector>

#include "python/environment/active_environment.hpp"
#include "python/environment/py_environment.hpp"
#include "python/solution/constructor_frame.hpp"
#include "python/solution/py_solution.hpp"
#include "python/solution/solution_args.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/sample_dict.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {
namespace {

using ColumnLists = util::IndexMap<std::string, std::vector<double>>;

// Shared by the length check on `vtypes` and by a name that `build_columns` finds without a vtype.
constexpr const char* kVtypesCountMismatch = "The number of variables does not match the number of variable types.";

// The names the columns are built for.
PyResult<std::vector<std::string>> key_list(const std::optional<core::SharedEnvironment>& env,
                                            const DictSample& first) {
  // With an environment, all of its variables name columns, in its variable order; without one,
  // the first sample's keys do, in their order.
  std::vector<std::string> names;
  if (env) {
    for (const core::VarRef& var : env->variables()) {
      auto name = var.name();
      if (!name.ok()) return error_to_pyerr(std::move(name).error());
      names.push_back(std::move(name).value());
    }
  } else {
    for (const auto& entry : first.entries) names.push_back(entry.name);
  }
  return names;
}

// Copies each sample's values raw into its name's list; no conversion or `tol` is applied here.
PyStatus fill_lists(ColumnLists& lists, const std::vector<DictSample>& samples, std::size_t m) {
  for (const DictSample& sample : samples) {
    // A lost variable is reported ahead of a length mismatch, even when both apply.
    if (sample.size() != m || sample.lost_variable) {
      if (sample.lost_variable) return error_to_pyerr(*sample.lost_variable);
      return value_error("samples have different lengths.");
    }
    if (const std::string* twice = sample.name_twice()) return error_to_pyerr(named_twice(*twice));
    for (const auto& entry : sample.entries) {
      std::vector<double>* list = lists.find_ptr(entry.name);
      // A key absent from `lists` is reported as a nonexistent variable.
      if (list == nullptr) return error_to_pyerr(core::variable_not_existing(entry.name));
      list->push_back(entry.value);
    }
  }
  return Unit{};
}

using VtypeTable = util::IndexMap<std::string, core::Vtype>;

// Explicit `vtypes` are paired with the keys by position up to the shorter length. Otherwise an
// environment is required, and each key's vtype is looked up in it.
PyResult<VtypeTable> vtype_table(const std::vector<std::string>& keys,
                                 const std::optional<std::vector<core::Vtype>>& vtypes,
                                 PyResult<core::SharedEnvironment> env) {
  VtypeTable table;
  if (vtypes) {
    // Example: an environment with three variables and samples of size 2, so `vtypes` has length
    // 2. The third key gets no vtype, and `build_columns` reports the count mismatch.
    for (std::size_t i = 0; i < keys.size() && i < vtypes->size(); ++i) table[keys[i]] = (*vtypes)[i];
    return table;
  }
  OV_TRY(env);
  for (const std::string& name : keys) {
    auto vtype = env->vtype_of_name(name);
    if (!vtype.ok()) return error_to_pyerr(std::move(vtype).error());
    table[name] = vtype.value();
  }
  return table;
}

// Walks the lists in key order and inserts one column per list.
PyStatus build_columns(core::SampleColumns& columns, ColumnLists lists, const VtypeTable& vtypes,
                       std::size_t n, std::optional<double> tol) {
  for (auto it = lists.begin(); it != lists.end(); ++it) {
    const core::Vtype* vtype = vtypes.find_ptr(it->first);
    // Inverted-binary variables get no column, and their lists are not checked.
    if (vtype != nullptr && *vtype == core::Vtype::InvertedBinary) continue;
    // Every list must hold n values. An environment variable that no sample names has 0 values and
    // fails here when n > 0.
    if (it->second.size() != n) return error_to_pyerr(wrong_value_count(it->first, it->second.size(), n));
    // Only a `vtypes` list shorter than the key list leaves a name without a
    // vtype (an environment's variable that the list does not reach).
    if (vtype == nullptr) return value_error(kVtypesCountMismatch);
    auto inserted = columns.insert_column(*core::column_kind_of(*vtype), it->first, std::move(it.value()), tol);
    if (!inserted.ok()) return error_to_pyerr(std::move(inserted).error());
  }
  return Unit{};
}

// Turns per-sample flag maps into one flag list per constraint name, indexed by sample.
PyResult<core::FlagMap> constraint_flags(const std::vector<ConstraintFlagsArg>& per_sample, std::size_t n) {
  if (per_sample.size() != n) return value_error("constraints length does not match number of samples.");
  core::FlagMap out;
  for (const ConstraintFlagsArg& sample : per_sample) {
    // Example: [{c: true}, {c: false}] becomes c: [true, false].
    for (const auto& [name, flag] : sample.flags) out[name].push_back(flag);
  }
  // A constraint some sample leaves out would have its flags on the wrong samples.
  for (const auto& [name, flags] : out) {
    if (flags.size() != n) {
      return value_error("constraints at key '" + name + "' length does not match number of samples.");
    }
  }
  return out;
}

// The bounds are already one list per name; each list must have one flag per sample.
// `insert_or_assign` lets a repeated name replace the earlier list.
PyResult<core::FlagMap> bound_flags(BoundFlagsArg bounds, std::size_t n) {
  core::FlagMap out;
  out.reserve(bounds.flags.size());
  for (std::size_t i = 0; i < bounds.flags.size(); ++i) {
    auto& [name, flags] = bounds.flags[i];
    if (flags.size() != n) {
      return value_error("variables_bounds at index '" + std::to_string(i) +
                         "' length does not match number of samples.");
    }
    out.insert_or_assign(std::move(name), std::move(flags));
  }
  return out;
}

// Checks every per-sample list against n, builds the columns from the samples, then attaches the
// flags and aggregates.
PyResult<SharedSolution> new_solution(std::vector<DictSample> samples, std::optional<std::vector<std::uint64_t>> counts,
                                      std::optional<std::vector<double>> raw_energies,
                                      std::optional<std::vector<double>> obj_values, std::optional<FlagListArg> feasible,
                                      std::optional<std::vector<ConstraintFlagsArg>> constraints,
                                      std::optional<BoundFlagsArg> variables_bounds,
                                      std::optional<SharedTiming> timing, std::optional<core::Sense> sense,
                                      std::optional<core::SharedEnvironment> env,
                                      std::optional<std::vector<core::Vtype>> vtypes, std::optional<double> tol) {
  core::Solution out = core::Solution::new_();
  out.sense = sense.value_or(core::Sense::Min);
  // The timing is copied under the timing's own read lock.
  if (timing) out.timing = timing->read([](const core::Timing& t) { return t; });
  // With no samples, only the sense and timing are kept; the other arguments are not checked.
  if (samples.empty()) return SharedSolution(std::move(out));

  const std::size_t n = samples.size();
  const std::size_t m = samples.front().size();
  // `vtypes` must match the first sample's size, not the key count.
  if (vtypes && vtypes->size() != m) {
    return value_error(kVtypesCountMismatch);
  }
  if (counts && counts->size() != n) return value_error("counts length does not match number of samples.");
  // Without `counts`, each sample counts once.
  out.counts = counts ? std::move(*counts) : std::vector<std::uint64_t>(n, 1);
  if (raw_energies && raw_energies->size() != n) {
    return value_error("energies length does not match number of samples.");
  }
  out.raw_energies = std::move(raw_energies);
  if (obj_values && obj_values->size() != n) {
    return value_error("obj_values length does not match number of samples.");
  }
  out.obj_values = std::move(obj_values);

  // Without an environment the keys of the first sample name the columns;
  // the missing environment is an error only when the vtypes must come from it.
  PyResult<core::SharedEnvironment> resolved = env ? PyResult<core::SharedEnvironment>(*env) : active_environment();
  std::optional<core::SharedEnvironment> source;
  // The failed lookup stays in `resolved`, so `vtype_table` reports it only when it needs the
  // environment.
  if (resolved) source = *resolved;
  OV_ASSIGN(auto keys, key_list(source, samples.front()));
  ColumnLists lists;
  lists.reserve(keys.size());
  for (const std::string& name : keys) lists.try_emplace(name);
  OV_TRY(fill_lists(lists, samples, m));
  // The samples are released once their values sit in `lists`.
  samples.clear();

  // Vtypes are resolved after the lists are filled, so sample errors come first.
  OV_ASSIGN(auto table, vtype_table(keys, vtypes, std::move(resolved)));
  OV_TRY(build_columns(out.samples, std::move(lists), table, n, tol));

  if (feasible) {
    if (feasible->flags.size() != n) return value_error("feasible length does not match number of samples.");
    out.feasible = std::move(feasible->flags);
  }
  if (constraints) {
    OV_ASSIGN(auto flags, constraint_flags(*constraints, n));
    out.constraints = std::move(flags);
  }
  if (variables_bounds) {
    OV_ASSIGN(auto flags, bound_flags(std::move(*variables_bounds), n));
    out.variable_bounds = std::move(flags);
  }
  // Aggregation runs only after every part is set.
  out.aggregate();
  return SharedSolution(std::move(out));
}

using M = Members<PySolution>;

const Items<PySolution> kFromPartsItems{
    M::constructor<"__new__(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds, "
                   "timing, sense, env, vtypes, tol)",
                   &new_solution>(),
};

}  // namespace
}  // namespace ov::py
