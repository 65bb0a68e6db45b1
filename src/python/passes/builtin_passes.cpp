/*
 * Binds each built-in transformation pass as a Python class, each with a companion artifact class.
 * For each pass, PyFace supplies the class info, constructor and getters. Shape adds name,
 * requires, invalidates, forward and the class method backward, and ArtifactShape adds serialize
 * and deserialize. kItems builds the items of every pass in tf::BuiltinTransformations during
 * static initialization. forward applies a pass to a copied model and returns (model, artifact);
 * backward maps a solution through an artifact; restore_builtin_artifact rebuilds an artifact
 * object from its type tag and bytes.
 */
#include "python/passes/builtin_passes.hpp"

#include <cmath>
#include <memory>
#include <tuple>

#include "passes/builtin_passes.hpp"
#include "python/model/py_model.hpp"
#include "python/pipeline/backwards.hpp"
#include "python/pipeline/pipeline_errors.hpp"
#include "python/pipeline/py_pass.hpp"
#include "python/pipeline/py_pass_context.hpp"
#include "python/solution/py_solution.hpp"
#include "python/utilities/encode_args.hpp"
#include "python/utilities/enums.hpp"
#include "util/float_text.hpp"

namespace ov::py {

namespace {

namespace tf = passes;
using pipeline::PassContext;
using pipeline::TResult;

// A pass is immutable once built, and Python objects hold it through this shared pointer to const.
template <class P>
using SharedPass = std::shared_ptr<const P>;

// What a pass shows Python beyond the shape all share: the names and docs of
// its class and its artifact class, its constructor, and the getters of
// each. Defined below for every row of the table.
template <class P>
struct PyFace;

template <>
struct PyFace<tf::BinarySpinPass> {
  static constexpr ClassInfo kPass{.name = "PyBinarySpinPass",
                                   .doc = "PyBinarySpinPass(vtype, prefix=None)\n--\n\n",
                                   .subclassable = true,
                                   .registered = true};
  static constexpr ClassInfo kArtifact{.name = "PyBinarySpinPassArtifact"};
  static Item constructor();
  static std::vector<Item> getters();
  static std::vector<Item> artifact_getters();
};
template <>
struct PyFace<tf::ChangeSensePass> {
  static constexpr ClassInfo kPass{
      .name = "PyChangeSensePass", .doc = "PyChangeSensePass(sense)\n--\n\n", .subclassable = true, .registered = true};
  static constexpr ClassInfo kArtifact{.name = "PyChangeSensePassArtifact"};
  static Item constructor();
  static std::vector<Item> getters();
  static std::vector<Item> artifact_getters();
};
template <>
struct PyFace<tf::EqualityConstraintsToQuadraticPenaltyPass> {
  static constexpr ClassInfo kPass{.name = "PyEqualityConstraintsToQuadraticPenaltyPass",
                                   .doc = "PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)\n--\n\n",
                                   .subclassable = true,
                                   .registered = true};
  static constexpr ClassInfo kArtifact{.name = "PyEqualityConstraintsToQuadraticPenaltyArtifact"};
  static Item constructor();
  static std::vector<Item> getters();
  // This artifact has no getters; it is reachable only through serialize and deserialize.
  static std::vector<Item> artifact_getters() { return {}; }
};
template <>
struct PyFace<tf::GeToLeConstraintsPass> {
  static constexpr ClassInfo kPass{.name = "PyGeToLeConstraintsPass",
                                   .doc = "PyGeToLeConstraintsPass()\n--\n\n",
                                   .subclassable = true,
                                   .registered = true};
  // Three artifact classes share the name PyArtifact, but each is a distinct type,
  // PyBuiltinArtifact<P>, so argument checks still tell them apart.
  static constexpr ClassInfo kArtifact{.name = "PyArtifact"};
  static Item constructor();
  static std::vector<Item> getters() { return {}; }
  static std::vector<Item> artifact_getters() { return {}; }
};
template <>
struct PyFace<tf::IntegerToBinaryPass> {
  static constexpr ClassInfo kPass{.name = "PyIntegerToBinaryPass",
                                   .doc = "PyIntegerToBinaryPass()\n--\n\n",
                                   .subclassable = true,
                                   .registered = true};
  static constexpr ClassInfo kArtifact{.name = "PyArtifact"};
  static Item constructor();
  static std::vector<Item> getters() { return {}; }
  static std::vector<Item> artifact_getters();
};
template <>
struct PyFace<tf::LeToEqConstraintsPass> {
  static constexpr ClassInfo kPass{.name = "PyLeToEqConstraintsPass",
                                   .doc = "PyLeToEqConstraintsPass()\n--\n\n",
                                   .subclassable = true,
                                   .registered = true};
  static constexpr ClassInfo kArtifact{.name = "PyArtifact"};
  static Item constructor();
  static std::vector<Item> getters() { return {}; }
  static std::vector<Item> artifact_getters();
};
template <>
struct PyFace<tf::ReduceInvertedBinaryPass> {
  static constexpr ClassInfo kPass{.name = "PyReduceInvertedBinaryPass",
                                   .doc = "PyReduceInvertedBinaryPass()\n--\n\n",
                                   .subclassable = true,
                                   .registered = true};
  static constexpr ClassInfo kArtifact{.name = "PyReduceInvertedBinaryPassArtifact"};
  static Item constructor();
  static std::vector<Item> getters() { return {}; }
  static std::vector<Item> artifact_getters() { return {}; }
};

// The class info is taken from the face, so adding a pass needs its own PyFace specialization.
template <class P>
struct PyBuiltinPass : Class<PyBuiltinPass<P>, SharedPass<P>> {
  static constexpr ClassInfo info = PyFace<P>::kPass;
};
template <class P>
struct PyBuiltinArtifact : Class<PyBuiltinArtifact<P>, typename P::Artifact> {
  static constexpr ClassInfo info = PyFace<P>::kArtifact;
};

// A solution argument: a PySolution (no `_s`) held under a shared borrow,
// which the call reads under its read lock.
struct SolutionSource {
  PyObject* obj;
  // Held for the whole call and released when the SolutionSource is destroyed.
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
    // For example, 1.0 and 1e-9 pass, while 0.0, -2.0, NaN and infinity raise ValueError showing
    // the number.
    return value_error("penalty_scaling must be finite and greater than 0, is " + util::number_text(scaling));
  }
  return scaling;
}

template <>
struct FromPy<SolutionSource> {
  static PyResult<SolutionSource> convert(PyObject* obj) {
    // The type check comes first, and its error is returned as is.
    OV_TRY(downcast_solution(obj));
    BorrowGuard<Borrow::Shared> guard;
    // take refuses when the solution's borrow flag does not allow a shared borrow; the call then
    // raises RuntimeError rather than waiting.
    if (!BorrowGuard<Borrow::Shared>::take(PySolution::borrow_flag(obj), guard)) {
      return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
    }
    return SolutionSource{obj, std::move(guard)};
  }
};

template <class ArtCls>
struct FromPy<ArtifactArg<ArtCls>> {
  static PyResult<ArtifactArg<ArtCls>> convert(PyObject* obj) {
    // The check is for this artifact class or a subclass, so an artifact of another pass, even one
    // also named PyArtifact, raises TypeError naming the expected class.
    if (!ArtCls::check(obj)) return not_an_instance(obj, ArtCls::info.name);
    return ArtifactArg<ArtCls>{ArtCls::payload(obj)};
  }
};

namespace {

// The shape every pass class shares: its common methods around the pass's
// own apply and backward.
template <class P>
struct Shape {
  using Cls = PyBuiltinPass<P>;
  using ArtCls = PyBuiltinArtifact<P>;
  using Payload = SharedPass<P>;

  static std::string name(const Payload& p) { return std::string(p->name()); }
  static std::vector<std::string> requires_keys(const Payload& p) {
    return {p->requires_().begin(), p->requires_().end()};
  }
  static std::vector<std::string> invalidates(const Payload& p) {
    return {p->invalidates().begin(), p->invalidates().end()};
  }
  static std::string text(const Payload& p) { return p->fmt(); }

  // model is already a copy, so apply may change it in place while the caller's model stays
  // untouched. The changed model becomes a new PyModel, and the result is the tuple (model,
  // artifact). If apply fails, no objects are made.
  static PyResult<PyRef> forward(const Payload& p, ModelCopy model, SharedAnalysisCache ctx) {
    // The pass reads the analysis cache shared from ctx.
    OV_ASSIGN(auto artifact, or_raise(p->apply(model.model, PassContext{*ctx})));
    OV_ASSIGN(auto model_obj, new_py_model(PyModel::type(), share_model(std::move(model.model))));
    OV_ASSIGN(auto artifact_obj, ArtCls::create(std::move(artifact)));
    // PyTuple_Pack takes its own references; model_obj and artifact_obj release theirs on return.
    PyObject* tuple = PyTuple_Pack(2, model_obj.get(), artifact_obj.get());
    if (tuple == nullptr) return PyErr::fetch();
    return PyRef::steal(tuple);
  }

  // The caller's solution is read, not copied, by a pass that can map a kept
  // solution (copying only the columns it keeps); the others work on a copy.
  static TResult<core::Solution> back(const typename P::Artifact& a, const core::Solution& s) {
    // The requires-expression picks backward_kept at compile time when P declares it; otherwise
    // backward gets a copy that it may consume.
    if constexpr (requires { P::backward_kept; }) {
      return P::backward_kept(a, s);
    } else {
      return P::backward(a, core::Solution(s));
    }
  }

  // The class argument is unused: backward depends only on the artifact and the solution.
  static PyResult<PyRef> backward(PyTypeObject*, ArtifactArg<ArtCls> artifact, SolutionSource solution) {
    // The mapping runs inside the solution's read accessor, so s is valid only inside the lambda;
    // the mapped Solution is returned by value.
    auto mapped = or_raise(PySolution::payload(solution.obj).read(
        [&](const core::Solution& s) { return back(artifact.value, s); }));
    OV_TRY(mapped);
    return new_py_solution(std::move(*mapped));
  }

  static std::vector<Item> items() {
    using M = Members<Cls>;
    // Registers the class as a shared transformation-pass form while its items are built.
    SharedPassForm<Cls, pipeline::TransformationPass>::register_as();
    std::vector<Item> all{
        PyFace<P>::constructor(),
        M::template method<"name()", &name>(),
        M::template method<"requires()", &requires_keys>(),
        M::template method<"invalidates()", &invalidates>(),
        M::template method<"forward(model, ctx)", &forward>(),
        M::template class_method<"backward(artifact, solution)", &backward>(),
        M::template unary<Py_tp_str, &text>(),
    };
    // The pass-specific getters follow the common items.
    for (Item& g : PyFace<P>::getters()) all.push_back(std::move(g));
    return all;
  }
};

// The shape every artifact class shares: serialize and deserialize through
// the pass's own encoding and decode.
template <class P>
struct ArtifactShape {
  using ArtCls = PyBuiltinArtifact<P>;

  static PyResult<PyRef> serialize(const typename P::Artifact& value) {
    // An encoding error becomes an external TranspilerError and then the matching Python
    // exception.
    auto encoded = encode_artifact(value);
    if (!encoded.ok()) {
      return transpiler_error_to_pyerr(pipeline::TranspilerError::external(std::move(encoded).error()));
    }
    const auto& bytes = encoded.value();
    PyRef out = PyRef::steal(
        PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size())));
    if (!out) return PyErr::fetch();
    return out;
  }

  static PyResult<PyRef> deserialize(PyTypeObject*, Bytes buf) {
    // decode reads the bytes, artifact_or_error turns a decode failure into a framework error, and
    // or_raise raises it. The result is always created as ArtCls, whichever class the method was
    // called on.
    OV_ASSIGN(auto value, or_raise(tf::artifact_or_error(P::decode(byte_view(buf)))));
    return ArtCls::create(std::move(value));
  }

  static std::vector<Item> items() {
    using M = Members<ArtCls>;
    std::vector<Item> all{
        M::template method<"serialize()", &serialize>(),
        M::template class_method<"deserialize(buf)", &deserialize>(),
    };
    for (Item& g : PyFace<P>::artifact_getters()) all.push_back(std::move(g));
    return all;
  }
};

// ---- the faces, row by row ----

template <class P, class... Args>
SharedPass<P> new_pass(Args... args) {
  // The arguments arrive already converted by the binding and are moved into the pass constructor.
  return std::make_shared<const P>(std::move(args)...);
}

// Builds a dict with str keys, converting each mapped value with `value`; on the first failure the
// partial dict is dropped and the error returned.
template <class Map, class ValueFn>
PyResult<PyRef> dict_of(const Map& map, ValueFn value) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return PyErr::fetch();
  for (const auto& [key, item] : map) {
    // Keys are decoded as UTF-8 text of exactly their length; invalid UTF-8 raises
    // UnicodeDecodeError.
    PyRef k = PyRef::steal(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())));
    if (!k) return PyErr::fetch();
    OV_ASSIGN(auto v, value(item));
    if (PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return PyErr::fetch();
  }
  return dict;
}

// Turns a CPython new-reference return into a PyResult; null means an error is already set, and it
// is fetched.
PyResult<PyRef> object_or_error(PyObject* made) {
  if (made == nullptr) return PyErr::fetch();
  return PyRef::steal(made);
}

// binary-spin

using BinarySpinPass = tf::BinarySpinPass;

core::Vtype vtype_of(const SharedPass<BinarySpinPass>& p) { return p->vtype(); }
std::optional<std::string> prefix_of(const SharedPass<BinarySpinPass>& p) { return p->prefix(); }

PyResult<PyRef> name_map(const tf::BinarySpinPassArtifact& a) {
  // Each value becomes a str built from the new name.
  return dict_of(a.map, [](const std::string& new_name) {
    return object_or_error(PyUnicode_FromStringAndSize(new_name.data(), static_cast<Py_ssize_t>(new_name.size())));
  });
}
core::Vtype old_vtype(const tf::BinarySpinPassArtifact& a) { return a.old_vtype; }
core::Vtype new_vtype(const tf::BinarySpinPassArtifact& a) { return a.new_vtype; }

Item PyFace<BinarySpinPass>::constructor() {
  return Members<PyBuiltinPass<BinarySpinPass>>::constructor<
      "__new__(vtype, prefix=None)", &new_pass<BinarySpinPass, core::Vtype, std::optional<std::string>>>();
}
std::vector<Item> PyFace<BinarySpinPass>::getters() {
  using M = Members<PyBuiltinPass<BinarySpinPass>>;
  return {M::getter<&vtype_of>("vtype"), M::getter<&prefix_of>("prefix")};
}
std::vector<Item> PyFace<BinarySpinPass>::artifact_getters() {
  using M = Members<PyBuiltinArtifact<BinarySpinPass>>;
  return {M::getter<&name_map>("map"), M::getter<&old_vtype>("old_vtype"), M::getter<&new_vtype>("new_vtype")};
}

// change-sense

using ChangeSensePass = tf::ChangeSensePass;

core::Sense sense_of(const SharedPass<ChangeSensePass>& p) { return p->sense(); }
bool did_change(const tf::ChangeSensePassArtifact& a) { return a.did_change; }

Item PyFace<ChangeSensePass>::constructor() {
  return Members<PyBuiltinPass<ChangeSensePass>>::constructor<"__new__(sense)",
                                                              &new_pass<ChangeSensePass, core::Sense>>();
}
std::vector<Item> PyFace<ChangeSensePass>::getters() {
  return {Members<PyBuiltinPass<ChangeSensePass>>::getter<&sense_of>("sense")};
}
std::vector<Item> PyFace<ChangeSensePass>::artifact_getters() {
  return {Members<PyBuiltinArtifact<ChangeSensePass>>::getter<&did_change>("did_change")};
}

// equality-constraints-to-quadratic-penalty

using PenaltyPass = tf::EqualityConstraintsToQuadraticPenaltyPass;

PyResult<SharedPass<PenaltyPass>> new_penalty(double scaling) {
  OV_ASSIGN(auto checked, checked_penalty_scaling(scaling));
  return std::make_shared<const PenaltyPass>(checked);
}
double scaling_of(const SharedPass<PenaltyPass>& p) { return p->penalty_scaling(); }

Item PyFace<PenaltyPass>::constructor() {
  return Members<PyBuiltinPass<PenaltyPass>>::constructor<"__new__(penalty_scaling)", &new_penalty>();
}
std::vector<Item> PyFace<PenaltyPass>::getters() {
  return {Members<PyBuiltinPass<PenaltyPass>>::getter<&scaling_of>("penalty_scaling")};
}

// ge-to-le-constraints

Item PyFace<tf::GeToLeConstraintsPass>::constructor() {
  return Members<PyBuiltinPass<tf::GeToLeConstraintsPass>>::constructor<"__new__()",
                                                                        &new_pass<tf::GeToLeConstraintsPass>>();
}

// integer-to-binary

using IntegerToBinaryPass = tf::IntegerToBinaryPass;

PyResult<PyRef> varmap(const tf::IntegerToBinaryArtifact& a) {
  // The outer dict's values are themselves dicts, each built from one WeightMap.
  return dict_of(a.varmap, [](const tf::WeightMap& weights) {
    return dict_of(weights, [](std::int64_t w) {
      return object_or_error(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(w)));
    });
  });
}
PyResult<PyRef> offsetmap(const tf::IntegerToBinaryArtifact& a) {
  // Offsets stay signed, so negative offsets come through as negative ints.
  return dict_of(a.offsetmap, [](std::int64_t offset) { return object_or_error(PyLong_FromLongLong(offset)); });
}

Item PyFace<IntegerToBinaryPass>::constructor() {
  return Members<PyBuiltinPass<IntegerToBinaryPass>>::constructor<"__new__()", &new_pass<IntegerToBinaryPass>>();
}
std::vector<Item> PyFace<IntegerToBinaryPass>::artifact_getters() {
  using M = Members<PyBuiltinArtifact<IntegerToBinaryPass>>;
  return {M::getter<&varmap>("varmap"), M::getter<&offsetmap>("offsetmap")};
}

// le-to-eq-constraints

using LeToEqPass = tf::LeToEqConstraintsPass;

// Returned as a list; the vector is copied.
std::vector<std::string> slackvars(const tf::LeToEqConstraintsArtifact& a) { return a.slackvars; }

Item PyFace<LeToEqPass>::constructor() {
  return Members<PyBuiltinPass<LeToEqPass>>::constructor<"__new__()", &new_pass<LeToEqPass>>();
}
std::vector<Item> PyFace<LeToEqPass>::artifact_getters() {
  return {Members<PyBuiltinArtifact<LeToEqPass>>::getter<&slackvars>("slackvars")};
}

// reduce-inverted-binary

Item PyFace<tf::ReduceInvertedBinaryPass>::constructor() {
  return Members<PyBuiltinPass<tf::ReduceInvertedBinaryPass>>::constructor<
      "__new__()", &new_pass<tf::ReduceInvertedBinaryPass>>();
}

// ---- the classes of every row, registered while the module loads ----

template <class List>
struct AllItems;
// Expands over the pass list into one Items per pass class and one per artifact class, in list
// order, all built when kItems is constructed.
template <class... P>
struct AllItems<tf::PassList<P...>> {
  std::tuple<Items<PyBuiltinPass<P>>...> passes{Shape<P>::items()...};
  std::tuple<Items<PyBuiltinArtifact<P>>...> artifacts{ArtifactShape<P>::items()...};
};
// Constructing this object during static initialization builds the items of every built-in pass
// and artifact class.
const AllItems<tf::BuiltinTransformations> kItems;

// Returns nullopt when the bytes do not decode as P's artifact, so the caller can try another
// pass; a decoded artifact yields either the object or the error from create.
template <class P>
std::optional<PyResult<PyRef>> decoded(const pipeline::ErasedArtifact& a) {
  auto read = P::decode(ser::ByteView(a.data.data(), a.data.size()));
  if (!read.ok()) return std::nullopt;
  return PyBuiltinArtifact<P>::create(std::move(read).value());
}

}  // namespace

// Two rounds over the built-in passes. The first matches the tag against kTag, only for passes
// whose kTag differs from kId and only for non-empty data. The second round, reached only if
// nothing was made, matches against kId. The first successful decode wins, and nullopt means no
// built-in pass accepted the artifact.
std::optional<PyResult<PyRef>> restore_builtin_artifact(const pipeline::ErasedArtifact& artifact) {
  std::optional<PyResult<PyRef>> made;
  tf::BuiltinTransformations::each([&]<class P>() {
    // Once made is set, each later pass returns at once; each() still visits every pass.
    if (made || P::kTag == P::kId || P::kTag != artifact.type_tag || artifact.data.empty()) return;
    made = decoded<P>(artifact);
  });
  tf::BuiltinTransformations::each([&]<class P>() {
    // A tag equal to a pass's kId is decoded here even when the data is empty.
    if (!made && P::kId == artifact.type_tag) made = decoded<P>(artifact);
  });
  return made;
}

}  // namespace ov::py
