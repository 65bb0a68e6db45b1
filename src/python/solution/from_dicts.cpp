// PySolution.from_dict and from_dicts: samples written as dictionaries. The
// names of the (first) dictionary choose the columns, in the environment's
// order; every later dictionary must name the same variables.
#include <string>
#include <utility>
#include <vector>

#include "python/environment/py_environment.hpp"
#include "python/solution/constructor_frame.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/sample_dict.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {
namespace {

// Adds a column for each environment variable that the first sample names. A name in the first
// sample that the environment lacks gets no column, so `append_dict` later rejects it as an
// unexpected variable.
Status dict_columns(core::SampleColumns& columns, const core::SharedEnvironment& env, const DictSample& first) {
  return add_environment_columns(columns, env,
                                 [&](const std::string& name) { return first.has_name(name); });
}

// One value per column: a variable named twice would give its column two.
Status append_dict(core::SampleColumns& columns, const DictSample& sample, std::optional<double> tol) {
  // A variable the sample could not resolve is reported before any check on duplicates or columns.
  if (sample.lost_variable) return *sample.lost_variable;
  if (const std::string* twice = sample.name_twice()) return named_twice(*twice);
  for (const auto& entry : sample.entries) {
    // An entry may only fill a column that the first sample created.
    core::SampleColumn* column = columns.map_mut().find_ptr(entry.name);
    if (column == nullptr) return CoreError(ErrorKind::SampleUnexpectedVariable, entry.name);
    // Appends the value to the column, converted with `tol`.
    OV_TRY(core::convert_sample_value(*column, entry.value, tol));
  }
  return {};
}

PyResult<PyRef> from_dict(DictSample data, std::optional<core::SharedEnvironment> env,
                          std::optional<ModelArgument> model, std::optional<SharedTiming> timing,
                          std::optional<std::uint64_t> counts, std::optional<core::Sense> sense,
                          std::optional<double> energy, std::optional<double> tol) {
  OV_ASSIGN(auto context, resolve_constructor(std::move(env), std::move(model), sense));
  core::Solution out = start_solution(context, timing);
  // A single sample has a count of 1 unless `counts` is given.
  out.counts = {counts.value_or(1)};
  if (energy) out.raw_energies = std::vector<double>{*energy};
  Status built = dict_columns(out.samples, context.env, data);
  if (built.ok()) built = append_dict(out.samples, data, tol);
  if (!built.ok()) return constructor_error(std::move(built).error());
  return finish_solution(std::move(out), context, tol);
}

PyResult<PyRef> from_dicts(std::vector<DictSample> data, std::optional<core::SharedEnvironment> env,
                           std::optional<ModelArgument> model, std::optional<SharedTiming> timing,
                           std::optional<std::vector<std::uint64_t>> counts, std::optional<core::Sense> sense,
                           std::optional<std::vector<double>> energies, std::optional<double> tol) {
  OV_ASSIGN(auto context, resolve_constructor(std::move(env), std::move(model), sense));
  core::Solution out = start_solution(context, timing);
  // An empty list returns the bare started solution without calling `finish_solution`.
  if (data.empty()) return new_py_solution(std::move(out));
  const std::size_t n = data.size();
  OV_TRY(set_counts_and_energies(out, std::move(counts), std::move(energies), n));

  // Equal sizes, no duplicates and every name having a column together mean that every sample
  // names exactly the first sample's columns.
  const std::size_t m = data.front().size();
  Status built = dict_columns(out.samples, context.env, data.front());
  // The first sample is appended too, since i starts at 0; the loop stops at the first failure.
  for (std::size_t i = 0; built.ok() && i < n; ++i) {
    if (data[i].size() != m) {
      built = CoreError(ErrorKind::SampleIncorrectLength,
                        "expected " + std::to_string(m) + ", is " + std::to_string(data[i].size()));
    } else {
      built = append_dict(out.samples, data[i], tol);
    }
  }
  if (!built.ok()) return constructor_error(std::move(built).error());
  return finish_solution(std::move(out), context, tol);
}

using M = Members<PySolution>;

const Items<PySolution> kFromDictsItems{
    M::static_method<"from_dict(data, env, model, timing, counts, sense, energy, tol)", &from_dict>(),
    M::static_method<"from_dicts(data, env, model, timing, counts, sense, energies, tol)", &from_dicts>(),
};

}  // namespace
}  // namespace ov::py
