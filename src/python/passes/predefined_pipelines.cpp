/*
 * Builds the two predefined pipelines from framework passes and binds each as a Python class whose
 * payload is a shared, immutable Pipeline. The `transformation` and `analysis` helpers wrap each
 * pass in a PlanStep under the matching base pointer. The unconstrained pipeline checks its
 * penalty scaling before any pass is made. The registered class forms turn a built instance into a
 * plan step that shares its pipeline; an unbuilt instance raises instead.
 */
#include "python/passes/predefined_pipelines.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/model.hpp"
#include "passes/binary_spin/binary_spin.hpp"
#include "passes/change_sense/change_sense.hpp"
#include "passes/check_infeasible_constraints/check_infeasible_constraints.hpp"
#include "passes/check_specs/check_specs.hpp"
#include "passes/equality_penalty/equality_penalty.hpp"
#include "passes/ge_to_le/ge_to_le.hpp"
#include "passes/integer_to_binary/integer_to_binary.hpp"
#include "passes/le_to_eq/le_to_eq.hpp"
#include "passes/max_bias/max_bias.hpp"
#include "passes/min_value_for_constraint/min_value_for_constraint.hpp"
#include "passes/specs/specs.hpp"
#include "pipeline/plan_tree.hpp"
#include "python/passes/builtin_passes.hpp"
#include "python/pipeline/py_pass.hpp"

namespace ov::py {
namespace {

using pipeline::PlanStep;

// The explicit upcast to a TransformationPass pointer makes the PlanStep constructor for
// transformations the one chosen.
template <class P, class... A>
PlanStep transformation(A&&... args) {
  return PlanStep(std::shared_ptr<const pipeline::TransformationPass>(
      std::make_shared<const P>(std::forward<A>(args)...)));
}
template <class P, class... A>
PlanStep analysis(A&&... args) {
  // The upcast to an AnalysisPass pointer makes PlanStep treat the step as an analysis.
  return PlanStep(std::shared_ptr<const pipeline::AnalysisPass>(std::make_shared<const P>(std::forward<A>(args)...)));
}

// Binary, spin and integer variables are what the later steps turn into
// binary ones; the other restrictions are left open unless given.
core::ModelSpecs accepted(std::optional<std::uint64_t> max_constraint_degree) {
  core::VtypeFlags vtypes;
  vtypes.insert(core::Vtype::Binary);
  vtypes.insert(core::Vtype::Spin);
  vtypes.insert(core::Vtype::Integer);
  core::ModelSpecs specs;
  specs.vtypes = vtypes;
  // nullopt places no limit on degree; `to_unconstrained_binary` passes 1, so only constraints of
  // degree at most 1 are accepted there.
  specs.max_constraint_degree = max_constraint_degree;
  return specs;
}

// Both pipelines give this string to BinarySpinPass together with Vtype::Binary.
constexpr const char* kBinaryPrefix = "b";

// Order: the specs check first, then the sense becomes Min, spins become binaries, and integers
// become binaries. `reserve(4)` matches the four steps.
SharedPipeline to_binary_minimization() {
  pipeline::Steps steps;
  steps.reserve(4);
  steps.push_back(analysis<passes::CheckModelSpecsAnalysis>(accepted(std::nullopt)));
  steps.push_back(transformation<passes::ChangeSensePass>(core::Sense::Min));
  steps.push_back(transformation<passes::BinarySpinPass>(core::Vtype::Binary, std::string(kBinaryPrefix)));
  steps.push_back(transformation<passes::IntegerToBinaryPass>());
  return std::make_shared<const pipeline::Pipeline>(pipeline::Pipeline{"to-binary-minimization", std::move(steps)});
}

// Each analysis comes right before the pass that requires its key, so the
// plan passes the requirement check on its own.
PyResult<SharedPipeline> to_unconstrained_binary(double penalty_scaling) {
  // An invalid scaling such as 0 or NaN raises ValueError here, before any step is allocated.
  OV_ASSIGN(auto scaling, checked_penalty_scaling(penalty_scaling));
  pipeline::Steps steps;
  // The reserve of 11 matches the eleven steps pushed below.
  steps.reserve(11);
  steps.push_back(analysis<passes::CheckModelSpecsAnalysis>(accepted(1)));
  steps.push_back(analysis<passes::CheckInfeasibleConstraintsAnalysis>());
  steps.push_back(transformation<passes::BinarySpinPass>(core::Vtype::Binary, std::string(kBinaryPrefix)));
  steps.push_back(transformation<passes::ChangeSensePass>(core::Sense::Min));
  steps.push_back(analysis<passes::SpecsAnalysis>());
  steps.push_back(transformation<passes::GeToLeConstraintsPass>());
  steps.push_back(analysis<passes::MinValueForConstraintAnalysis>());
  steps.push_back(transformation<passes::LeToEqConstraintsPass>());
  steps.push_back(transformation<passes::IntegerToBinaryPass>());
  // MaxBiasAnalysis runs after the last variable change and right before the penalty pass that
  // consumes its result.
  steps.push_back(analysis<passes::MaxBiasAnalysis>());
  steps.push_back(transformation<passes::EqualityConstraintsToQuadraticPenaltyPass>(scaling));
  return std::make_shared<const pipeline::Pipeline>(
      pipeline::Pipeline{"constrained-to-unconstrained", std::move(steps)});
}

std::string text(const SharedPipeline& p) { return pipeline::render_pipeline(*p); }

// An instance whose `__new__` has not completed has no pipeline, so it raises not_initialized
// instead of giving an empty step.
template <class Cls>
PyResult<PlanStep> into_plan_step(PyObject* obj) {
  if (!Cls::built(obj)) return not_initialized(obj);
  return PlanStep(Cls::payload(obj));
}

// Both forms are registered during static initialisation, and `&&` stops after the first one if it
// fails.
const bool kRecognized =
    register_class_form({&PyToBinaryMinimizationPipeline::type, &into_plan_step<PyToBinaryMinimizationPipeline>}) &&
    register_class_form({&PyToUnconstrainedBinaryPipeline::type, &into_plan_step<PyToUnconstrainedBinaryPipeline>});

const Items<PyToBinaryMinimizationPipeline> kMinimizationItems{
    Members<PyToBinaryMinimizationPipeline>::constructor<"__new__()", &to_binary_minimization>(),
    Members<PyToBinaryMinimizationPipeline>::unary<Py_tp_str, &text>(),
};
const Items<PyToUnconstrainedBinaryPipeline> kUnconstrainedItems{
    Members<PyToUnconstrainedBinaryPipeline>::constructor<"__new__(penalty_scaling)", &to_unconstrained_binary>(),
    Members<PyToUnconstrainedBinaryPipeline>::unary<Py_tp_str, &text>(),
};

}  // namespace
}  // namespace ov::py
