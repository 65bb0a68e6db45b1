// PySolution.from_random (drawn samples over every variable of an
// environment) and PySolution.from_many (the join of several solutions).
#include <utility>
#include <vector>

#include "core/solution_merge.hpp"
#include "core/solution_random.hpp"
#include "python/environment/py_environment.hpp"
#include "python/solution/constructor_frame.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {
namespace {

// The samples are drawn by `random_solution` from the resolved environment with `n_samples` and
// `seed`; a draw failure passes through `constructor_error`.
PyResult<PyRef> from_random(std::uint64_t n_samples, std::optional<std::uint64_t> seed,
                            std::optional<core::SharedEnvironment> env, std::optional<ModelArgument> model,
                            std::optional<core::Sense> sense, std::optional<double> tol) {
  OV_ASSIGN(auto context, resolve_constructor(std::move(env), std::move(model), sense));
  auto drawn = core::random_solution(context.env, n_samples, seed);
  if (!drawn.ok()) return constructor_error(std::move(drawn).error());
  core::Solution out = std::move(drawn).value();
  // The drawn solution takes the resolved sense before `finish_solution` runs.
  out.sense = context.sense;
  return finish_solution(std::move(out), context, tol);
}

// Merges copies of the given solutions, aggregates the result, and evaluates it with a cloned
// model when one is given.
PyResult<PyRef> from_many(std::vector<SharedSolution> solutions, std::optional<ModelArgument> model,
                          std::optional<double> tol) {
  // Copies, each under its own read lock: one solution may be listed twice.
  std::vector<core::Solution> copies;
  copies.reserve(solutions.size());
  for (const SharedSolution& s : solutions) copies.push_back(s.read([](const core::Solution& v) { return v; }));
  // The handles are released once every solution is copied.
  solutions.clear();
  std::optional<core::Model> copy;
  // The model is cloned under its read lock, so evaluation runs without holding it.
  if (model) copy = model->handles.model.read([](const core::Model& m) { return clone_model(m); });
  // An empty list returns a new empty solution, and the model is not used.
  if (copies.empty()) return new_py_solution(core::Solution::new_());
  auto merged = core::merge_solutions(std::move(copies));
  if (!merged.ok()) return error_to_pyerr(std::move(merged).error());
  core::Solution out = std::move(merged).value();
  // Aggregation comes before evaluation, so the model evaluates the aggregated samples.
  out.aggregate();
  if (copy) {
    // Evaluation writes into `out` with `tol`; an error becomes a Python error.
    auto evaluated = copy->evaluate_into(out, tol);
    if (!evaluated.ok()) return error_to_pyerr(std::move(evaluated).error());
  }
  return new_py_solution(std::move(out));
}

using M = Members<PySolution>;

const Items<PySolution> kFromRandomManyItems{
    M::static_method<"from_random(n_samples, seed, env, model, sense, tol)", &from_random>(),
    M::static_method<"from_many(solutions, model, tol)", &from_many>(),
};

}  // namespace
}  // namespace ov::py
