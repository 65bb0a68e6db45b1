// Reading a model: used variables and vtypes, lookups, hash, specifications,
// deep copies, comparison by content, texts and blobs; and substitution.
// Reads hold the model's read lock for the core call only; result objects are
// made after its release. Evaluation on a solution locks the model, then the
// solution; evaluation on one sample view (evaluate_sample,
// violated_constraints) is in model_samples.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hashing/content_hash.hpp"
#include "python/environment/py_environment.hpp"
#include "python/model/model_operands.hpp"
#include "python/model/py_model.hpp"
#include "python/model/py_model_specs.hpp"
#include "python/solution/py_solution.hpp"
#include "python/utilities/encode_args.hpp"
#include "python/utilities/enums.hpp"
#include "python/variable/py_variable.hpp"
#include "serializer/model_message.hpp"
#include "text/model_text.hpp"

namespace ov::py {
namespace {

using M = Members<PyModel>;

// The list is returned by value from inside the read lock, so the lock is already released when
// the binding turns it into Python objects.
Result<std::vector<core::VarRef>> variables(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return m.variables(); });
}

Result<std::vector<core::Vtype>> vtypes(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return m.vtypes(); });
}

// The name is looked up in the model's environment, not in the model itself; any failure of the
// lookup travels back in the Result.
Result<core::VarRef> get_variable(const ModelHandles& h, std::string name) {
  return h.model.read([&](const core::Model& m) { return m.environment_id.get_variable(name); });
}

// The hash is recomputed from the model's contents on every call, so it can change after the model
// is changed through its setters or live views.
std::uint64_t content_hash(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return hashing::model_hash(m); });
}

// The unsigned hash is reinterpreted as signed for the hash slot: values up to 2^63 - 1 keep their
// number, and 2^63 becomes -2^63.
std::int64_t hash_slot(const ModelHandles& h) { return static_cast<std::int64_t>(content_hash(h)); }

// The specs are copied out under the read lock and only then wrapped in a new PyModelSpecs; a
// failed core call returns before any object is made.
Result<New<PyModelSpecs>> get_specs(const ModelHandles& h) {
  OV_ASSIGN(core::ModelSpecs specs, h.model.read([](const core::Model& m) { return m.specs(); }));
  return New<PyModelSpecs>{specs};
}

// Only the model's own specs are read under the lock; the comparison with `required` runs after
// the lock is released.
Result<bool> satisfies(const ModelHandles& h, core::ModelSpecs required) {
  OV_ASSIGN(const core::ModelSpecs own, h.model.read([](const core::Model& m) { return m.specs(); }));
  return own.satisfies(required);
}

// share_model gives the clone a fresh, empty metadata map, so the original's metadata is not
// carried over, and the new object is a plain PyModel even when called on a subclass.
PyResult<PyRef> deep_clone(const ModelHandles& h) {
  ModelHandles copy = share_model(h.model.read([](const core::Model& m) { return m.deep_clone(); }));
  return new_py_model(PyModel::type(), std::move(copy));
}

// `other` is a copy taken under its own read lock, so comparing a model with
// itself never locks one value twice.
Result<bool> equal_contents(const ModelHandles& h, ModelArgument other) {
  // The two read locks are nested with this model's lock outside; they are on distinct shared
  // values because `other` holds its own copy.
  return h.model.read([&](const core::Model& a) {
    return other.handles.model.read([&](const core::Model& b) { return a.equal_contents(b); });
  });
}

// The replacement is read before the model is locked, so `m.objective` may
// be passed.
Status substitute(ModelHandles& h, core::VarRef target, ModelReplacement replacement) {
  // A Var replacement becomes the expression 1.0 * v, so the core substitution always receives an
  // expression; both forms are built while no lock is held.
  Result<core::Expression> with = [&]() -> Result<core::Expression> {
    if (const auto* expr = std::get_if<ExprContent>(&replacement.value)) return expr->clone();
    return core::varref::mul_f64(std::get<core::VarRef>(replacement.value), 1.0);
  }();
  // A failure in building the replacement returns here, so the model is left untouched.
  OV_TRY(with);
  return h.model.write([&](core::Model& m) { return m.substitute(target, with.value()); });
}

// The solution's read lock is taken inside the model's; a core failure becomes a Python exception,
// and a success is wrapped in a new solution object after both locks are released.
PyResult<PyRef> evaluate(const ModelHandles& h, SharedSolution solution, std::optional<double> tol) {
  Result<core::Solution> evaluated = h.model.read([&](const core::Model& m) {
    return solution.read([&](const core::Solution& s) { return m.evaluate(s, tol); });
  });
  if (!evaluated.ok()) return error_to_pyerr(std::move(evaluated).error());
  return new_py_solution(std::move(evaluated).value());
}

std::string model_str(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return text::model_text(m); });
}

// repr uses the default render options, while str uses the full text form.
std::string model_repr(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return text::model_repr(m, text::RenderOpts{}); });
}

// The encoder writes through an allocator supplied by bytes_object_written while the model's read
// lock is held; `level` is passed on exactly as given, empty when omitted.
PyResult<PyRef> encode(const ModelHandles& h, CompressArg compress, std::optional<std::int32_t> level) {
  return bytes_object_written([&](const ser::BlobAllocator& allocate) {
    return h.model.read(
        [&](const core::Model& m) { return ser::encode_model_to(m, compress.compress, level, allocate); });
  });
}

// The type argument is ignored, so decode called on a subclass still yields a plain PyModel with a
// fresh, empty metadata map; read_outcome turns a decoding failure into the returned error.
PyResult<PyRef> decode(PyTypeObject*, Bytes data) {
  OV_ASSIGN(auto read, read_outcome(ser::decode_model(byte_view(data))));
  return new_py_model(PyModel::type(), share_model(std::move(read)));
}

constexpr const char* kEncodeDoc =
    "Serialize the model into a compact binary format.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the binary output. Default is True.\n"
    "level : int, optional\n    Compression level (0\u20139). Default is 3.\n\n"
    "Returns\n-------\nbytes\n    Encoded model representation.\n\n"
    "Raises\n------\nIOError\n    If serialization fails.";

constexpr const char* kDecodeDoc =
    "Reconstruct a model from encoded bytes.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    Binary blob returned by `encode()`.\n\n"
    "Returns\n-------\nModel\n    Deserialized model object.\n\n"
    "Raises\n------\nDecodeError\n    If decoding fails due to corruption or incompatibility.";

// hash() and the hash slot share one function, and serialize/deserialize bind the same functions
// as encode/decode, so each pair gives the same result.
const Items<PyModel> kQueryItems{
    M::method<"variables()", &variables>(),
    M::method<"vtypes()", &vtypes>(),
    M::method<"get_variable(name)", &get_variable>(),
    M::method<"hash()", &content_hash>(),
    M::hash<&hash_slot>(),
    M::method<"get_specs()", &get_specs>(),
    M::method<"satisfies(specs)", &satisfies>("Test whether the model satisfies a set of structural specs."),
    M::method<"deep_clone()", &deep_clone>("Deep-clone the model and its environment content."),
    M::method<"equal_contents(other)", &equal_contents>("Compare two models by content instead of pointer identity."),
    M::method<"substitute(target, replacement)", &substitute>(
        "Substitute one variable in the model with another expression.\n\n"
        "The model is changed in place: the variable is replaced in the objective and in every\n"
        "constraint (a binary variable's inverted twin by 1 minus the replacement), and then\n"
        "leaves the environment, its twin with it, unless the replacement still uses either."),
    M::method<"evaluate(solution, tol=None)", &evaluate>(
        "Evaluate the model against a full solution and return the enriched result.\n\n"
        "`tol` is forwarded to constraint evaluation for floating-point\n"
        "comparisons (`==`, `<=`, and `>=`)."),
    M::unary<Py_tp_str, &model_str>(),
    M::unary<Py_tp_repr, &model_repr>(),
    M::method<"encode(compress=True, level=3)", &encode>(kEncodeDoc),
    M::method<"serialize(compress=True, level=3)", &encode>(
        "Alias for `encode()`.\n\nSee `encode()` for full documentation."),
    M::class_method<"decode(data)", &decode>(kDecodeDoc),
    M::class_method<"deserialize(data)", &decode>("Alias for `decode()`.\n\nSee `decode()` for full documentation."),
};

}  // namespace
}  // namespace ov::py
