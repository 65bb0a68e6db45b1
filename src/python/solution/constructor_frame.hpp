// What the static solution constructors share around their own work: the
// refusal of contradictory arguments, the environment and sense, the empty
// solution with the caller's timing, the merging of identical samples, the
// evaluation against a model, and the conversion of their core errors.
//
// Error precedence: argument conversion (binding layer); ValueError "either
// `env` or `model` has to be `None`"; ValueError "either `sense` or `model`
// has to be `None`"; no environment (PyNoActiveEnvironmentFoundError); the
// constructor's own checks; the evaluation. A core error ending a
// constructor is reported as SampleUnexpectedVariable when it is
// VariableNotExisting (an unknown name is a fault of the sample).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "core/solution.hpp"
#include "python/bind/bind.hpp"
#include "python/model/py_model.hpp"
#include "python/solution/py_solution.hpp"
#include "python/timer/py_timing.hpp"

namespace ov::py {

struct ConstructorContext {
  core::SharedEnvironment env;
  std::optional<core::Model> model;  // a copy private to the call
  core::Sense sense = core::Sense::Min;
};

// The model's environment, else `env`, else the active one; the given sense,
// else the model's, else Min.
PyResult<ConstructorContext> resolve_constructor(std::optional<core::SharedEnvironment> env,
                                                 std::optional<ModelArgument> model,
                                                 std::optional<core::Sense> sense);

// An empty solution with the context's sense and a copy of the timing.
core::Solution start_solution(const ConstructorContext& context, const std::optional<SharedTiming>& timing);

// Merges identical samples (by `hashes` when the constructor folded every
// column into them), evaluates against the model when there is one, and
// returns the new PySolution.
PyResult<PyRef> finish_solution(core::Solution solution, const ConstructorContext& context,
                                std::optional<double> tol, const core::SampleHashes* hashes = nullptr);

// A core error of a constructor as its Python exception.
PyErr constructor_error(CoreError error);

// ValueError "{what} length does not match number of samples." when a given
// per-sample list does not hold one entry per sample.
PyStatus check_per_sample(std::size_t given, std::size_t samples, std::string_view what);

// The counts (1 per sample when none are given) and raw energies of n
// samples, each list checked by check_per_sample, counts first.
PyStatus set_counts_and_energies(core::Solution& solution, std::optional<std::vector<std::uint64_t>> counts,
                                 std::optional<std::vector<double>> energies, std::size_t n);

CoreError inverted_binary_refusal(std::string_view name);

// For every variable of env, in its order, whose name `wanted(name)`
// accepts: an empty column of its vtype's kind. Such a variable that is
// InvertedBinary is refused (SampleUnexpectedVariable: its value follows its
// counterpart's).
template <class Wanted>
Status add_environment_columns(core::SampleColumns& columns, const core::SharedEnvironment& env, Wanted&& wanted) {
  for (const core::VarRef& var : env.variables()) {
    OV_ASSIGN(std::string name, var.name());
    if (!wanted(name)) continue;
    OV_ASSIGN(core::Vtype vtype, var.vtype());
    const std::optional<core::ColumnKind> kind = core::column_kind_of(vtype);
    if (!kind) return inverted_binary_refusal(name);
    columns.insert(std::move(name), core::SampleColumn{*kind, {}});
  }
  return {};
}

// SampleIncorrectLength texts for a column that would not hold one value per
// sample.
CoreError named_twice(std::string_view name);
CoreError wrong_value_count(std::string_view name, std::size_t given, std::size_t expected);

}  // namespace ov::py
