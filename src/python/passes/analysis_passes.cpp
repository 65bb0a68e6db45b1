/*
 * Binds the five built-in analyses as Python classes that share one Shape: name, provides,
 * requires, run and str. Each Python object holds a shared pointer to an immutable analysis made
 * by its constructor. PyCheckModelSpecsAnalysis takes a PyModelSpecs copied through SpecsInstance;
 * the other four take no arguments. run applies the analysis to a model copy in a fresh cache, and
 * result_object turns the result stored under the class's key into a Python object.
 */
#include "python/passes/analysis_passes.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "passes/builtin_ids.hpp"
#include "python/model/py_model.hpp"
#include "python/model/py_model_specs.hpp"
#include "python/pipeline/analysis_results.hpp"
#include "python/pipeline/pipeline_errors.hpp"
#include "python/pipeline/py_pass.hpp"
#include "python/pipeline/py_pass_context.hpp"
#include "python/utilities/converters.hpp"

namespace ov::py {

namespace {

// The specs of PyCheckModelSpecsAnalysis: a PyModelSpecs instance only (a
// `_sp` attribute is not enough), copied under its shared borrow.
struct SpecsInstance {
  core::ModelSpecs specs;
};

// The copy is taken while take_instance holds the shared borrow.
core::ModelSpecs copy_of(const core::ModelSpecs& specs) { return specs; }

}  // namespace

template <>
struct FromPy<SpecsInstance> {
  static PyResult<SpecsInstance> convert(PyObject* obj) {
    // A strict instance check, unlike FromPy<core::ModelSpecs>, which also accepts an object
    // through its `_sp` attribute.
    if (!PyModelSpecs::check(obj)) return not_an_instance(obj, "PyModelSpecs");
    auto specs = detail::take_instance<PyModelSpecs, &copy_of>(obj);
    // take_instance yields nothing when the shared borrow is refused; the refusal text becomes a
    // RuntimeError.
    if (!specs) return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
    return SpecsInstance{std::move(*specs)};
  }
};

namespace {

using pipeline::CachedResult;

// The Python object of a built-in analysis result; the checks store only
// the fact that they passed.
PyResult<PyRef> result_object(const CachedResult& result) {
  // Tried one result type after another; a result of none of the four kinds trips OV_CHECK.
  if (const auto* bias = result.get_if<passes::MaxBias>()) return new_py_max_bias(*bias);
  if (const auto* values = result.get_if<passes::MinConstraintValues>()) {
    // Shares the freshly computed map instead of copying it: nothing else holds it.
    return new_py_min_constraint_values(SharedMinConstraintValues(result.value, values));
  }
  if (const auto* specs = result.get_if<core::ModelSpecs>()) return new_py_model_specs(*specs);
  OV_CHECK(result.get_if<passes::CheckPassed>() != nullptr, "a built-in analysis stored an unknown result");
  // A check that ran to the end has nothing to return; a failing run already raised through
  // or_raise in run.
  return PyRef::borrow(Py_None);
}

template <class Cls, const std::string_view* Key>
struct Shape {
  using Payload = typename Cls::payload_type;

  static std::string name(const Payload& p) { return std::string(p->name()); }
  // Key comes from the template argument, so every instance of the class reports the same key; the
  // type argument is unused.
  static std::string provides(PyTypeObject*) { return std::string(*Key); }
  // None of these analyses reads earlier results, so the list is always empty.
  static std::vector<std::string> requires_keys(const Payload&) { return {}; }
  static std::string text(const Payload& p) { return p->fmt(); }

  // The analysis runs into a cache of its own, so it is the very code of a
  // plan step; the caller's context is only type-checked.
  static PyResult<PyRef> run(const Payload& p, ModelCopy model, SharedAnalysisCache) {
    // `nothing` is an empty cache passed as the context, so the analysis cannot see any earlier
    // results; `out` receives only this analysis's own result.
    const pipeline::AnalysisCache nothing;
    pipeline::AnalysisCache out;
    OV_TRY(or_raise(p->run(model.model, pipeline::PassContext{nothing}, out)));
    // Looked up under the same key that provides() reports.
    const CachedResult* result = out.get(*Key);
    OV_CHECK(result != nullptr, "a built-in analysis stored no result under its key");
    return result_object(*result);
  }

  static Items<Cls> items(Item constructor) {
    using M = Members<Cls>;
    // Registers the class as a shared analysis-pass form while its items are built.
    SharedPassForm<Cls, pipeline::AnalysisPass>::register_as();
    return Items<Cls>(std::vector<Item>{
        std::move(constructor),
        M::template method<"name()", &name>(),
        M::template class_method<"provides()", &provides>(),
        M::template method<"requires()", &requires_keys>(),
        M::template method<"run(model, ctx)", &run>(),
        M::template unary<Py_tp_str, &text>(),
    });
  }
};

// SpecsInstance already holds a copy, and it is moved into the analysis, which then owns its own
// specs.
SharedAnalysis<passes::CheckModelSpecsAnalysis> new_check_specs(SpecsInstance specs) {
  return std::make_shared<const passes::CheckModelSpecsAnalysis>(std::move(specs.specs));
}
template <class A>
SharedAnalysis<A> new_plain() {
  return std::make_shared<const A>();
}

namespace ids = passes::ids;

// Each Items is built during static initialization, which also runs register_as for its class.
const Items<PyCheckModelSpecsAnalysis> kCheckSpecsItems = Shape<PyCheckModelSpecsAnalysis, &ids::kCheckSpecs>::items(
    Members<PyCheckModelSpecsAnalysis>::constructor<"__new__(specs)", &new_check_specs>());
const Items<PyMaxBiasAnalysis> kMaxBiasItems = Shape<PyMaxBiasAnalysis, &ids::kMaxBias>::items(
    Members<PyMaxBiasAnalysis>::constructor<"__new__()", &new_plain<passes::MaxBiasAnalysis>>());
const Items<PyMinValueForConstraintAnalysis> kMinValueItems =
    Shape<PyMinValueForConstraintAnalysis, &ids::kMinValueForConstraint>::items(
        Members<PyMinValueForConstraintAnalysis>::constructor<
            "__new__()", &new_plain<passes::MinValueForConstraintAnalysis>>());
const Items<PySpecsAnalysis> kSpecsItems = Shape<PySpecsAnalysis, &ids::kSpecs>::items(
    Members<PySpecsAnalysis>::constructor<"__new__()", &new_plain<passes::SpecsAnalysis>>());
const Items<PyCheckInfeasibleConstraintsAnalysis> kCheckInfeasibleItems =
    Shape<PyCheckInfeasibleConstraintsAnalysis, &ids::kCheckInfeasibleConstraints>::items(
        Members<PyCheckInfeasibleConstraintsAnalysis>::constructor<
            "__new__()", &new_plain<passes::CheckInfeasibleConstraintsAnalysis>>());

}  // namespace
}  // namespace ov::py
