/*
 * Binds the built-in transformation passes to Python with one shared member set from Shape: name,
 * requires, invalidates, forward, backward and str, plus each class's own constructor and getters.
 * `forward` runs the core transform on a copy of the model, then returns a new PyModel and the
 * artifact wrapped in its artifact class as a 2-tuple. `backward` reads a PySolution under its
 * read lock and maps it through the artifact's `back` overload into a new PySolution. Building
 * each item table also registers the class's PassForm.
 */
#include "python/transform/builtin_passes.hpp"

#include <cmath>

#include "python/model/py_model.hpp"
#include "python/sol/py_solution.hpp"
#include "python/transform/artifacts.hpp"
#include "python/transform/backwards.hpp"
#include "python/transform/py_pass.hpp"
#include "python/transform/py_pass_context.hpp"
#include "python/transform/transpiler_errors.hpp"
#include "python/utilities/enums.hpp"
#include "util/float_text.hpp"

namespace ov::py {

namespace {

using transpiler::PassContext;
using transpiler::TResult;

// A solution argument: a PySolution (no `_s`) held under a shared borrow,
// which the call reads under its read lock.
struct SolutionSource {
  // Not an owned reference; the call reads the solution through PySolution::payload.
  PyObject* obj;
  // Held for as long as the SolutionSource lives, so the solution cannot be mutably borrowed
  // during the call.
  BorrowGuard<Borrow::Shared> guard;
};
// An artifact argument: an instance of exactly this artifact class (or a
// subclass), its value copied under a shared borrow.
template <class ArtCls>
struct ArtifactArg {
  typename ArtCls::payload_type value;
};

}  // namespace

PyResult<double> checked_penalty_scaling(double scaling) {
  // 0 would drop the constraints, a negative value reward breaking them and
  // NaN poison the objective.
  if (!std::isfinite(scaling) || !(scaling > 0.0)) {
    // Reached for 0, -1, NaN (since !(NaN > 0) is true) and the infinities; 2.5 passes through
    // unchanged.
    return value_error("penalty_scaling must be finite and greater than 0, is " + util::number_text(scaling));
  }
  return scaling;
}

template <>
struct FromPy<SolutionSource> {
  static PyResult<SolutionSource> convert(PyObject* obj) {
    // Anything that is not a solution is refused before any borrow is attempted.
    OV_TRY(downcast_solution(obj));
    BorrowGuard<Borrow::Shared> guard;
    if (!BorrowGuard<Borrow::Shared>::take(PySolution::borrow_flag(obj), guard)) {
      // A solution under a mutable borrow is refused rather than read while it changes.
      return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
    }
    return SolutionSource{obj, std::move(guard)};
  }
};

template <class ArtCls>
struct FromPy<ArtifactArg<ArtCls>> {
  static PyResult<ArtifactArg<ArtCls>> convert(PyObject* obj) {
    // An artifact of any other class is a TypeError, even one holding the same payload type, as
    // the Unit classes do.
    if (!ArtCls::check(obj)) return not_an_instance(obj, ArtCls::info.name);
    return ArtifactArg<ArtCls>{ArtCls::payload(obj)};
  }
};

namespace {

// What each class adds to the shared shape: its artifact class, how it runs
// and how it maps back.
TResult<ser::BinarySpinPassArtifact> run(const transform::BinarySpinPass& p, core::Model& m, const PassContext&) {
  // Overload resolution on the pass type picks the run for each Shape; passes without content
  // return Unit.
  return transform::binary_spin(p.vtype(), p.prefix(), m);
}
TResult<ser::ChangeSensePassArtifact> run(const transform::ChangeSensePass& p, core::Model& m, const PassContext&) {
  return ser::ChangeSensePassArtifact{transform::change_sense(p.sense(), m)};
}
TResult<Unit> run(const transform::ReduceInvertedBinaryPass&, core::Model& m, const PassContext&) {
  OV_TRY(transform::reduce_inverted_binary(m));
  return Unit{};
}
TResult<ser::IntegerToBinaryArtifact> run(const transform::IntegerToBinaryPass&, core::Model& m, const PassContext&) {
  return transform::integer_to_binary(m);
}
TResult<Unit> run(const transform::EqualityConstraintsToQuadraticPenaltyPass& p, core::Model& m,
                       const PassContext& c) {
  // The context is passed on; this transform and LeToEq are the only two here that read it.
  OV_TRY(transform::equality_constraints_to_penalty(p.penalty_scaling(), m, c));
  return Unit{};
}
TResult<Unit> run(const transform::GeToLeConstraintsPass&, core::Model& m, const PassContext&) {
  // ge_to_le_constraints returns nothing and touches only the constraints, so this pass cannot
  // fail.
  transform::ge_to_le_constraints(m.constraints);
  return Unit{};
}
TResult<ser::LeToEqConstraintsArtifact> run(const transform::LeToEqConstraintsPass&, core::Model& m,
                                            const PassContext& c) {
  OV_ASSIGN(auto slack, transform::le_to_eq_constraints(m, c));
  return ser::LeToEqConstraintsArtifact{std::move(slack)};
}

// The caller's solution is read, not copied: binary-spin copies only the
// columns it keeps; the others work on a copy.
TResult<core::Solution> back(const ser::BinarySpinPassArtifact& a, const core::Solution& s) {
  return transform::binary_spin_backward_kept(a, s);
}
TResult<core::Solution> back(const ser::ChangeSensePassArtifact& a, core::Solution s) {
  return transform::change_sense_backward(a, std::move(s));
}
TResult<core::Solution> back(const ser::IntegerToBinaryArtifact& a, core::Solution s) {
  return transform::integer_to_binary_backward(a, std::move(s));
}
TResult<core::Solution> back(const ser::LeToEqConstraintsArtifact& a, core::Solution s) {
  return transform::le_to_eq_backward(a, std::move(s));
}
// Passes with a Unit artifact map the solution back unchanged.
TResult<core::Solution> back(const Unit&, core::Solution s) { return s; }

constexpr std::string_view kIdPrefix = "orvo_model::";

template <class Cls, class ArtCls>
struct Shape {
  using Payload = typename Cls::payload_type;

  static std::string name(const Payload& p) {
    std::string_view id = p->id();
    // An id "orvo_model::X" gives "X"; an id without the prefix is returned whole.
    if (id.starts_with(kIdPrefix)) id.remove_prefix(kIdPrefix.size());
    return std::string(id);
  }
  static std::vector<std::string> requires_keys(const Payload& p) {
    // The key lists are copied into owned strings for Python.
    return {p->requires_().begin(), p->requires_().end()};
  }
  static std::vector<std::string> invalidates(const Payload& p) {
    return {p->invalidates().begin(), p->invalidates().end()};
  }
  static PyResult<PyRef> text(const Payload& p) { return ToPyRef(p->fmt()); }
  // PyUnicode_FromStringAndSize reads the text as UTF-8; a decode failure is left as the pending
  // error.
  static PyResult<PyRef> ToPyRef(const std::string& s) {
    PyRef out = PyRef::steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
    if (!out) return PyErr::fetch();
    return out;
  }

  static PyResult<PyRef> forward(const Payload& p, ModelCopy model, SharedAnalysisCache ctx) {
    // The model is a copy, so the caller's PyModel is untouched; if run fails, no Python object is
    // made.
    OV_ASSIGN(auto artifact, or_raise(run(*p, model.model, PassContext{*ctx})));
    // After a successful run, a failure to wrap the model or the artifact discards both.
    OV_ASSIGN(auto model_obj, new_py_model(PyModel::type(), share_model(std::move(model.model))));
    OV_ASSIGN(auto artifact_obj, ArtCls::create(std::move(artifact)));
    // PyTuple_Pack takes its own references, so the tuple keeps both objects after the PyRefs
    // release theirs.
    PyObject* tuple = PyTuple_Pack(2, model_obj.get(), artifact_obj.get());
    if (tuple == nullptr) return PyErr::fetch();
    return PyRef::steal(tuple);
  }

  // A class method: no pass instance is needed, only the artifact and the solution.
  static PyResult<PyRef> backward(PyTypeObject*, ArtifactArg<ArtCls> artifact, SolutionSource solution) {
    // The read lock is held during `back`; binary-spin reads the solution in place, while the
    // others copy it first.
    auto mapped = or_raise(PySolution::payload(solution.obj).read(
        [&](const core::Solution& s) { return back(artifact.value, s); }));
    // A failed mapping propagates as the exception that or_raise produced.
    OV_TRY(mapped);
    return new_py_solution(std::move(*mapped));
  }

  static Items<Cls> items(PassForm form, Item constructor, std::vector<Item> getters) {
    using M = Members<Cls>;
    // Registration runs when each static item table below is initialized, once per class.
    SharedPassForm<Cls, transpiler::TransformationPass>::register_as(form);
    std::vector<Item> all{
        std::move(constructor),
        M::template method<"name()", &name>(),
        M::template method<"requires()", &requires_keys>(),
        M::template method<"invalidates()", &invalidates>(),
        M::template method<"forward(model, ctx)", &forward>(),
        M::template class_method<"backward(artifact, solution)", &backward>(),
        M::template unary<Py_tp_str, &text>(),
    };
    // Class-specific getters go after the shared members.
    for (Item& g : getters) all.push_back(std::move(g));
    return Items<Cls>(std::move(all));
  }
};

SharedPass<transform::BinarySpinPass> new_binary_spin(core::Vtype vtype, std::optional<std::string> prefix) {
  // prefix=None leaves the prefix as nullopt; any string is passed on as given.
  return std::make_shared<const transform::BinarySpinPass>(vtype, std::move(prefix));
}
SharedPass<transform::ChangeSensePass> new_change_sense(core::Sense sense) {
  return std::make_shared<const transform::ChangeSensePass>(sense);
}
PyResult<SharedPass<transform::EqualityConstraintsToQuadraticPenaltyPass>> new_penalty(double scaling) {
  // The scaling is checked before the pass exists, so no pass holds an invalid value.
  OV_ASSIGN(auto checked, checked_penalty_scaling(scaling));
  return std::make_shared<const transform::EqualityConstraintsToQuadraticPenaltyPass>(checked);
}
template <class P>
SharedPass<P> new_plain() {
  return std::make_shared<const P>();
}

core::Vtype vtype_of(const SharedPass<transform::BinarySpinPass>& p) { return p->vtype(); }
std::optional<std::string> prefix_of(const SharedPass<transform::BinarySpinPass>& p) { return p->prefix(); }
core::Sense sense_of(const SharedPass<transform::ChangeSensePass>& p) { return p->sense(); }
double scaling_of(const SharedPass<transform::EqualityConstraintsToQuadraticPenaltyPass>& p) {
  return p->penalty_scaling();
}

using BinarySpinShape = Shape<PyBinarySpinPass, PyBinarySpinPassArtifact>;
// BinarySpin gets a constructor with vtype and an optional prefix, and getters for both.
const Items<PyBinarySpinPass> kBinarySpinItems = BinarySpinShape::items(
    PassForm::PyBinarySpinPass, Members<PyBinarySpinPass>::constructor<"__new__(vtype, prefix=None)", &new_binary_spin>(),
    {Members<PyBinarySpinPass>::getter<&vtype_of>("vtype"), Members<PyBinarySpinPass>::getter<&prefix_of>("prefix")});

using ChangeSenseShape = Shape<PyChangeSensePass, PyChangeSensePassArtifact>;
// ChangeSense gets a constructor with sense and a sense getter.
const Items<PyChangeSensePass> kChangeSenseItems = ChangeSenseShape::items(
    PassForm::PyChangeSensePass, Members<PyChangeSensePass>::constructor<"__new__(sense)", &new_change_sense>(),
    {Members<PyChangeSensePass>::getter<&sense_of>("sense")});

using PenaltyShape = Shape<PyEqualityConstraintsToQuadraticPenaltyPass, PyEqualityConstraintsToQuadraticPenaltyArtifact>;
const Items<PyEqualityConstraintsToQuadraticPenaltyPass> kPenaltyItems = PenaltyShape::items(
    PassForm::PyEqualityConstraintsToQuadraticPenaltyPass,
    Members<PyEqualityConstraintsToQuadraticPenaltyPass>::constructor<"__new__(penalty_scaling)", &new_penalty>(),
    {Members<PyEqualityConstraintsToQuadraticPenaltyPass>::getter<&scaling_of>("penalty_scaling")});

// Parameterless passes have no getters; their artifact classes hold Unit, except those of
// IntegerToBinary and LeToEq.
const Items<PyReduceInvertedBinaryPass> kReduceItems =
    Shape<PyReduceInvertedBinaryPass, PyReduceInvertedBinaryPassArtifact>::items(
        PassForm::PyReduceInvertedBinaryPass,
        Members<PyReduceInvertedBinaryPass>::constructor<"__new__()", &new_plain<transform::ReduceInvertedBinaryPass>>(),
        {});
const Items<PyIntegerToBinaryPass> kIntegerItems = Shape<PyIntegerToBinaryPass, PyIntegerToBinaryArtifact>::items(
    PassForm::PyIntegerToBinaryPass,
    Members<PyIntegerToBinaryPass>::constructor<"__new__()", &new_plain<transform::IntegerToBinaryPass>>(), {});
const Items<PyGeToLeConstraintsPass> kGeToLeItems = Shape<PyGeToLeConstraintsPass, PyGeToLeArtifact>::items(
    PassForm::PyGeToLeConstraintsPass,
    Members<PyGeToLeConstraintsPass>::constructor<"__new__()", &new_plain<transform::GeToLeConstraintsPass>>(), {});
const Items<PyLeToEqConstraintsPass> kLeToEqItems = Shape<PyLeToEqConstraintsPass, PyLeToEqArtifact>::items(
    PassForm::PyLeToEqConstraintsPass,
    Members<PyLeToEqConstraintsPass>::constructor<"__new__()", &new_plain<transform::LeToEqConstraintsPass>>(), {});

}  // namespace
}  // namespace ov::py
