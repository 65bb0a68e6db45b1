/*
 * Holds the steps the static solution constructors call in turn. resolve_constructor settles the
 * environment, the sense and an optional private copy of the model. start_solution makes the empty
 * solution, and set_counts_and_energies fills the per-sample lists. finish_solution merges
 * duplicates, evaluates and wraps the result. The error builders give core errors the kinds and
 * texts that constructors report.
 */
#include "python/solution/constructor_frame.hpp"

#include <string>
#include <utility>

#include "python/environment/active_environment.hpp"

namespace ov::py {

PyResult<ConstructorContext> resolve_constructor(std::optional<core::SharedEnvironment> env,
                                                 std::optional<ModelArgument> model,
                                                 std::optional<core::Sense> sense) {
  // The env/model check comes first, so a call passing env, model and sense reports the env
  // message.
  if (env && model) return PyErr(exc_ValueError, "either `env` or `model` has to be `None`");
  if (sense && model) return PyErr(exc_ValueError, "either `sense` or `model` has to be `None`");
  ConstructorContext out;
  if (model) {
    // The copy is private to the call, so it is taken out of its shared value.
    out.model = model->handles.model.read([](const core::Model& m) { return clone_model(m); });
    // With a model, the environment and sense come from the copy; sense is known to be absent by
    // this point.
    out.env = out.model->environment_id;
    out.sense = out.model->sense;
    return out;
  }
  // Without a model, a missing env falls back to the active environment; a failure there is
  // returned as is.
  OV_ASSIGN(auto resolved, environment_or_active(std::move(env)));
  out.env = std::move(resolved);
  out.sense = sense.value_or(core::Sense::Min);
  return out;
}

core::Solution start_solution(const ConstructorContext& context, const std::optional<SharedTiming>& timing) {
  core::Solution out = core::Solution::new_();
  out.sense = context.sense;
  // The timing is copied under its read lock, so later changes to the caller's timing do not reach
  // the solution.
  if (timing) out.timing = timing->read([](const core::Timing& t) { return t; });
  return out;
}

PyResult<PyRef> finish_solution(core::Solution solution, const ConstructorContext& context,
                                std::optional<double> tol, const core::SampleHashes* hashes) {
  // When the caller has already folded every column into hashes, merging uses them; otherwise
  // aggregate works from the solution alone.
  if (hashes != nullptr) {
    solution.aggregate(*hashes);
  } else {
    solution.aggregate();
  }
  if (context.model) {
    // Evaluation runs after merging, so it sees the merged samples; its failure goes through
    // constructor_error like the constructors' other errors.
    auto evaluated = context.model->evaluate_into(solution, tol);
    if (!evaluated.ok()) return constructor_error(std::move(evaluated).error());
  }
  return new_py_solution(std::move(solution));
}

PyErr constructor_error(CoreError error) {
  // An unknown variable name is reported as a fault of the sample, keeping the original text.
  if (error.kind() == ErrorKind::VariableNotExisting) {
    return error_to_pyerr(CoreError(ErrorKind::SampleUnexpectedVariable, error.text()));
  }
  return error_to_pyerr(std::move(error));
}

PyStatus check_per_sample(std::size_t given, std::size_t samples, std::string_view what) {
  if (given == samples) return Unit{};
  return PyErr(exc_ValueError, std::string(what) + " length does not match number of samples.");
}

PyStatus set_counts_and_energies(core::Solution& solution, std::optional<std::vector<std::uint64_t>> counts,
                                 std::optional<std::vector<double>> energies, std::size_t n) {
  // Counts are checked before energies, so when both mismatch the counts message wins; nothing is
  // stored unless both pass.
  if (counts) {
    auto checked = check_per_sample(counts->size(), n, "counts");
    if (!checked) return checked;
  }
  if (energies) {
    auto checked = check_per_sample(energies->size(), n, "energies");
    if (!checked) return checked;
  }
  // Without counts, each sample counts once: n = 3 gives {1, 1, 1}. Absent energies leave
  // raw_energies empty.
  solution.counts = counts ? std::move(*counts) : std::vector<std::uint64_t>(n, 1);
  solution.raw_energies = std::move(energies);
  return Unit{};
}

CoreError inverted_binary_refusal(std::string_view name) {
  return CoreError(ErrorKind::SampleUnexpectedVariable,
                   "cannot set values for inverted binary variables directly. Value is determined based on it's "
                   "counterpart '" +
                       std::string(name) + "'");
}

CoreError named_twice(std::string_view name) {
  return CoreError(ErrorKind::SampleIncorrectLength, "variable '" + std::string(name) + "' named twice");
}

// For example, wrong_value_count("x", 2, 3) gives "variable 'x' has 2 values, expected 3".
CoreError wrong_value_count(std::string_view name, std::size_t given, std::size_t expected) {
  return CoreError(ErrorKind::SampleIncorrectLength, "variable '" + std::string(name) + "' has " +
                                                         std::to_string(given) + " values, expected " +
                                                         std::to_string(expected));
}

}  // namespace ov::py
