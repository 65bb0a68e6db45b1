// The model object: making and taking models, construction and properties.
#include "python/model/py_model.hpp"

#include <optional>
#include <string>
#include <utility>

#include "python/constraint/py_constraint_collection.hpp"
#include "python/environment/active_environment.hpp"
#include "python/environment/py_environment.hpp"
#include "python/model/model_operands.hpp"
#include "python/utilities/converters.hpp"
#include "python/utilities/enums.hpp"

namespace ov::py {

// Each call makes a separate, empty map, so no two models come to share a map through this path.
SharedMetadata new_model_metadata() { return SharedMetadata(MetadataMap()); }

core::Model clone_model(const core::Model& model) { return model; }

// The model is moved into a new shared value, and every handle made here starts with its own empty
// metadata map.
ModelHandles share_model(core::Model model) {
  return ModelHandles{SharedModel(std::move(model)), new_model_metadata()};
}

// The copy is made under the source's read lock and is shared only after that lock is released.
ModelHandles clone_shared_model(const SharedModel& model) {
  return share_model(model.read([](const core::Model& m) { return clone_model(m); }));
}

PyResult<PyRef> new_py_model(PyTypeObject* type, ModelHandles handles) {
  return new_instance<ModelHandles>(type, std::move(handles));
}

namespace {
// copy_of_model and model_value copy the held model, detaching the result from the object, while
// same_map copies only the handle, so a metadata argument is the very map of its object.
ModelHandles copy_of_model(const ModelHandles& handles) { return clone_shared_model(handles.model); }
SharedMetadata same_map(const SharedMetadata& map) { return map; }
core::Model model_value(const ModelHandles& handles) {
  return handles.model.read([](const core::Model& m) { return clone_model(m); });
}
}  // namespace

PyResult<ModelArgument> FromPy<ModelArgument>::convert(PyObject* obj) {
  // The copy is taken inside extract_object, so the argument keeps no link to the object's model
  // or metadata.
  OV_ASSIGN(auto copy, extract_object<PyModel, &copy_of_model>(obj, kModelConverter));
  return ModelArgument{std::move(copy)};
}

PyResult<PyObject*> downcast_model(PyObject* obj) {
  if (!PyModel::check(obj)) return not_an_instance(obj, "PyModel");
  return obj;
}

PyResult<ModelCopy> FromPy<ModelCopy>::convert(PyObject* obj) {
  OV_TRY(downcast_model(obj));
  // take_instance yields nothing when a shared borrow of the object is refused; that case becomes
  // a RuntimeError carrying the guard's refusal text.
  auto copy = detail::take_instance<PyModel, &model_value>(obj);
  if (!copy) return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  return ModelCopy{std::move(*copy)};
}

PyResult<SharedMetadata> FromPy<SharedMetadata>::convert(PyObject* obj) {
  if (!PyModelMetadata::check(obj)) return not_an_instance(obj, "PyModelMetadata");
  auto map = detail::take_instance<PyModelMetadata, &same_map>(obj);
  if (!map) return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  return std::move(*map);
}

PyObject* ToPy<ModelHandles>::convert(ModelHandles&& handles) {
  auto obj = new_py_model(PyModel::type(), std::move(handles));
  // On failure the pending error is restored into the interpreter and nullptr is returned, as C
  // API callers expect; on success ownership of the new reference passes to the caller.
  if (!obj) {
    std::move(obj).error().restore();
    return nullptr;
  }
  return obj->release();
}

Result<core::Expression> objective_from(const SharedModel& model, const OpsOther& operand) {
  if (const auto* expr = std::get_if<ExprContent>(&operand.value)) return expr->clone();
  if (const auto* var = std::get_if<core::VarRef>(&operand.value)) return core::varref::mul_f64(*var, 1.0);
  // Only the environment handle is read under the lock; the constant is built afterwards, so an
  // operand of 3 gives an expression whose offset is 3.0.
  core::Expression constant(model.read([](const core::Model& m) { return m.environment_id; }));
  constant.offset = 0.0 + std::get<double>(operand.value);  // -0.0 becomes 0.0
  return constant;
}

namespace {

using M = Members<PyModel>;

// env given, else the thread's active one, else a new one of its own.
ModelHandles new_model(std::optional<std::string> name, core::Sense sense,
                       std::optional<core::SharedEnvironment> env) {
  // The error from active_environment is consumed and dropped, so a missing active environment
  // never surfaces; the model then gets a new environment of its own.
  core::SharedEnvironment chosen = [&] {
    if (env) return std::move(*env);
    auto active = active_environment();
    if (active) return std::move(*active);
    (void)std::move(active).error();  // no active environment: a fresh one
    return core::SharedEnvironment();
  }();
  return share_model(core::Model::new_(std::move(name), sense, std::move(chosen)));
}

std::string model_name(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return m.name; });
}
void set_model_name(ModelHandles& h, std::string name) {
  h.model.write([&](core::Model& m) { m.name = std::move(name); });
}

core::Sense model_sense(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return m.sense; });
}
void store_sense(ModelHandles& h, core::Sense sense) {
  h.model.write([&](core::Model& m) { m.sense = sense; });
}

// A live view on the shared model, not a copy: changes made through it land in the model.
ExprContent objective_view(const ModelHandles& h) { return ExprContent::view(h.model); }

// `m.objective += t` ends here with the model's own live view, already
// changed in place: taking a copy of it would make each `+=` cost the whole
// objective.
bool is_own_objective(const ModelHandles& h, const OpsOther& value) {
  const auto* expr = std::get_if<ExprContent>(&value.value);
  // Only an expression view carries a model; a plain expression, or a view of another model, falls
  // through to the copy.
  return expr && expr->model() && expr->model()->same_as(h.model);
}

Status set_objective_value(ModelHandles& h, OpsOther value) {
  if (is_own_objective(h, value)) return {};
  OV_ASSIGN(core::Expression objective, objective_from(h.model, value));
  // The previous objective is handed out of the write lock and is destroyed only when `old` leaves
  // scope, after the lock is released.
  core::Expression old = h.model.write([&](core::Model& m) { return std::exchange(m.objective, std::move(objective)); });
  return {};
}

CollectionContent constraints_view(const ModelHandles& h) { return CollectionContent::view(h.model); }

void set_constraints_value(ModelHandles& h, CollectionContent source) {
  // `m.constraints += c` hands back the model's own view, changed in place.
  if (source.model() && source.model()->same_as(h.model)) return;
  // The clone is made before this model's write lock is taken, and the replaced collection is
  // destroyed only after that lock is released.
  core::ConstraintCollection copy = source.clone();
  core::ConstraintCollection old =
      h.model.write([&](core::Model& m) { return std::exchange(m.constraints, std::move(copy)); });
}

// The new PyModelMetadata holds another handle to the same map, so edits made through it change
// this model's metadata.
New<PyModelMetadata> model_metadata(const ModelHandles& h) { return {h.metadata}; }
void set_model_metadata(ModelHandles& h, SharedMetadata map) {
  // The old map may be released here, running finalisers: no lock is held.
  std::swap(h.metadata, map);
}

// This count can fail, unlike num_constraints, which only reads the size of the collection.
Result<std::uint64_t> num_variables(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return m.num_variables(); });
}
std::size_t num_constraints(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return m.constraints.size(); });
}
core::SharedEnvironment model_environment(const ModelHandles& h) {
  return h.model.read([](const core::Model& m) { return m.environment_id; });
}

// `sense` is writable both as a property and through set_sense, which bind the same function;
// `_metadata` exchanges whole maps rather than single entries.
const Items<PyModel> kModelItems{
    M::constructor<"__new__(name, sense, env)", &new_model>(),
    M::getter<&model_name>("name"),
    M::setter<&set_model_name, "name", true>("name"),
    M::getter<&model_sense>("sense"),
    M::setter<&store_sense, "sense", true>("sense"),
    M::method<"set_sense(sense)", &store_sense>(),
    M::getter<&objective_view>("objective"),
    M::setter<&set_objective_value, "obj", true>("objective"),
    M::getter<&constraints_view>("constraints"),
    M::setter<&set_constraints_value, "coll", true>("constraints"),
    M::getter<&model_metadata>("_metadata"),
    M::setter<&set_model_metadata, "metadata", true>("_metadata"),
    M::getter<&num_variables>("num_variables"),
    M::getter<&num_constraints>("num_constraints"),
    M::getter<&model_environment>("environment"),
};

}  // namespace
}  // namespace ov::py
