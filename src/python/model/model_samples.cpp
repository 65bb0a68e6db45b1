// The model on one sample of a solution, given as a sample view: the sample
// evaluated as a solution of one row, and the constraints it violates.
#include <optional>
#include <utility>

#include "python/constraint/py_constraint_collection.hpp"
#include "python/model/py_model.hpp"
#include "python/solution/views.hpp"

namespace ov::py {
namespace {

using M = Members<PyModel>;

// The row is copied under the solution's lock and evaluated under the
// model's; the two are never held together.
PyResult<PyRef> evaluate_sample(const ModelHandles& h, SolutionRow sample, std::optional<double> tol) {
  Result<core::Solution> row =
      sample.solution.read([&](const core::Solution& s) { return s.sample_as_solution(sample.row); });
  if (!row.ok()) return error_to_pyerr(std::move(row).error());
  Result<core::Solution> evaluated =
      h.model.read([&](const core::Model& m) { return m.evaluate(row.value(), tol); });
  if (!evaluated.ok()) return error_to_pyerr(std::move(evaluated).error());
  return new_py_result_view(SharedSolution(std::move(evaluated).value()), 0);
}

// The solution's lock first, then the model's.
PyResult<PyRef> violated_constraints(const ModelHandles& h, SolutionRow sample, std::optional<double> tol) {
  Result<core::ConstraintCollection> violated = sample.solution.read([&](const core::Solution& s) {
    return h.model.read([&](const core::Model& m) { return m.violated_constraints(s, sample.row, tol); });
  });
  if (!violated.ok()) return error_to_pyerr(std::move(violated).error());
  return new_py_constraint_collection(CollectionContent::of(std::move(violated).value()));
}

const Items<PyModel> kSampleItems{
    M::method<"evaluate_sample(sample, tol=None)", &evaluate_sample>(
        "Evaluate the model against a single sample view.\n\n"
        "The sample is first extracted into a one-row solution because the core\n"
        "evaluation path works on full `Solution` objects. `tol` is forwarded to\n"
        "constraint evaluation for floating-point comparisons (`==`, `<=`, and\n`>=`)."),
    M::method<"violated_constraints(sample, tol=None)", &violated_constraints>(
        "Return the constraints violated by a specific sample.\n\n"
        "`tol` is forwarded to constraint evaluation for floating-point\n"
        "comparisons (`==`, `<=`, and `>=`)."),
};

}  // namespace
}  // namespace ov::py
