/*
 * Encodes the artifacts of Python-defined passes into erased artifacts and maps solutions back
 * through them. `encode_adapter_artifact` stores the artifact's class names, its `serialize()`
 * bytes and the pass class names in a blob under the adapter artifact id.
 * `restore_checked_adapter` reads such a blob, looks up the named class and restores the artifact
 * only after the class proves to be a strict subclass of a pass base. `adapter_backward`,
 * registered for both adapter ids, calls the pass class's `_backward(artifact, solution)` and
 * returns the solution only if it is uniquely owned afterwards.
 */
#include "python/pipeline/adapter_artifact.hpp"

#include "passes/adapter_blob.hpp"
#include "passes/builtin_ids.hpp"
#include "pipeline/registry.hpp"
#include "python/pipeline/backwards.hpp"
#include "python/pipeline/hook_stack.hpp"
#include "python/pipeline/pass_bases.hpp"
#include "python/pipeline/restore.hpp"
#include "python/solution/py_solution.hpp"

namespace ov::py {

namespace {

using pipeline::TranspilerError;


PyResult<std::string> text_attribute(PyObject* obj, const char* name) {
  PyRef value = PyRef::steal(PyObject_GetAttrString(obj, name));
  if (!value) return PyErr::fetch();
  return FromPy<std::string>::convert(value.get());
}

// The pass class named by a blob must be a subclass of one of the two bases
// that leave artifacts: records are trusted like pickles, yet nothing else is
// imported or called before this is known.
bool is_pass_class(PyObject* cls) {
  // Non-types are rejected before PyType_IsSubtype is reached. `type != base` excludes the two
  // bases themselves, so only user subclasses pass.
  if (!PyType_Check(cls)) return false;
  auto* type = reinterpret_cast<PyTypeObject*>(cls);
  for (PyTypeObject* base : {PyTransformationPass::type(), PyCompositePass::type()}) {
    if (type != base && PyType_IsSubtype(type, base) != 0) return true;
  }
  return false;
}

pipeline::TResult<core::Solution> adapter_backward(const pipeline::ErasedArtifact& erased,
                                                     core::Solution solution) {
  // The GIL is taken before any Python object is touched, and `t_lock_depth` is raised for the
  // whole Python section before `drain_deferred` runs.
  PyGILState_STATE gil = PyGILState_Ensure();
  ++t_lock_depth;
  drain_deferred();
  // The solution is wrapped so that a Python solution object can share it; `shared` is later
  // replaced by whatever `_backward` returns.
  SharedSolution shared(std::move(solution));
  std::optional<TranspilerError> failure;
  {
    auto restored = restore_checked_adapter(erased);
    if (!restored.ok()) {
      failure = std::move(restored).error();
    } else if (auto arg = new_py_solution(shared); !arg) {
      failure = hook_failure(std::move(arg).error());
    } else if (auto refused = hook_stack_refusal()) {
      failure = hook_failure(std::move(*refused));
    } else {
      // `_backward` is looked up on the pass class, not on an instance, and receives the restored
      // artifact object and the wrapped solution.
      PyRef method = PyRef::steal(PyObject_GetAttrString(restored.value().pass_class.get(), "_backward"));
      PyRef result;
      if (method) {
        PyObject* args[] = {restored.value().artifact.artifact.get(), arg->get()};
        result = PyRef::steal(PyObject_Vectorcall(method.get(), args, 2, nullptr));
      }
      // A null result covers both a missing `_backward` attribute and a raising call; PyErr::fetch
      // takes whichever error is set.
      if (!result) {
        failure = hook_failure(PyErr::fetch());
      } else if (!PySolution::check(result.get())) {
        failure = hook_failure(not_an_instance(result.get(), "PySolution"));
      } else {
        shared = PySolution::payload(result.get());
      }
    }
  }
  // Every reference of ours is gone: only the Python code can still hold the solution.
  --t_lock_depth;
  PyGILState_Release(gil);
  if (failure) return std::move(*failure);
  // A count above 1 means Python code kept a reference to the solution; moving it out then would
  // leave that holder sharing the same object.
  if (shared.use_count() != 1) {
    return TranspilerError::external(
        CoreError(ErrorKind::Internal, "Solution reference leaked out of backwards scope."));
  }
  return shared.write([](core::Solution& s) { return std::move(s); });
}

}  // namespace

// The blob is read and its class is checked before `restore_adapter_artifact` runs, so a class
// that fails the check never reaches the artifact restoration.
pipeline::TResult<RestoredAdapter> restore_checked_adapter(const pipeline::ErasedArtifact& erased) {
  OV_ASSIGN(auto blob, passes::read_adapter_blob(erased));
  const passes::AdapterBlob& b = blob;
  auto cls = class_named(b.pass_class);
  if (!cls) return hook_failure(std::move(cls).error());
  if (!is_pass_class(cls->get())) {
    return TranspilerError::not_a_pass_class(b.pass_class.module, b.pass_class.qualname);
  }
  OV_ASSIGN(auto artifact, restore_adapter_artifact(b));
  return RestoredAdapter{std::move(*cls), {std::string(b.pass_class.module), std::string(b.pass_class.qualname),
                                           std::move(artifact)}};
}

PyResult<std::pair<std::string, std::string>> class_names_of(PyObject* obj) {
  // `__class__` and the names may be properties written in Python.
  if (auto refused = hook_stack_refusal()) return std::move(*refused);
  PyRef cls = PyRef::steal(PyObject_GetAttrString(obj, "__class__"));
  if (!cls) return PyErr::fetch();
  OV_ASSIGN(auto module, text_attribute(cls.get(), "__module__"));
  OV_ASSIGN(auto qualname, text_attribute(cls.get(), "__qualname__"));
  return std::pair{std::move(module), std::move(qualname)};
}

// The names are read first, and the hook refusal is checked again before `serialize` is called.
// The result must be exactly a bytes object, or the call fails.
pipeline::TResult<pipeline::ErasedArtifact> encode_adapter_artifact(PyAdapterArtifact artifact) {
  PyObject* obj = artifact.artifact.get();
  auto names = class_names_of(obj);
  if (!names) return hook_failure(std::move(names).error());
  if (auto refused = hook_stack_refusal()) return hook_failure(std::move(*refused));
  PyRef payload = PyRef::steal(PyObject_CallMethod(obj, "serialize", nullptr));
  if (!payload) return hook_failure(PyErr::fetch());
  if (!PyBytes_Check(payload.get())) return hook_failure(not_an_instance(payload.get(), "bytes"));
  // The view points into `payload`'s buffer, which stays alive until the blob is written.
  std::string_view bytes(PyBytes_AS_STRING(payload.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(payload.get())));
  auto blob = passes::write_pta1_blob({names->first, names->second}, bytes,
                                         {artifact.pass_module, artifact.pass_qualname});
  if (!blob.ok()) return TranspilerError::external(std::move(blob).error());
  // Every adapter artifact is filed under one tag; the blob's class names, not the tag, tell which
  // Python class restores it.
  return pipeline::ErasedArtifact{std::string(passes::ids::kPyAdapterArtifact), std::move(blob).value()};
}

// Transformation and composite adapters share one backward function, because the blob itself names
// the class to call.
void register_adapter_backwards() {
  auto& registry = pipeline::BackwardRegistry::instance();
  registry.insert(std::string(passes::ids::kPyTransformationAdapter), &adapter_backward);
  registry.insert(std::string(passes::ids::kPyCompositeAdapter), &adapter_backward);
}

}  // namespace ov::py
