#include "python/pipeline/restore.hpp"

#include <atomic>

#include "python/pipeline/backwards.hpp"
#include "python/pipeline/entry.hpp"
#include "python/pipeline/hook_stack.hpp"
#include "python/pipeline/pipeline_errors.hpp"
#include "python/utilities/class_lookup.hpp"
#include "python/utilities/encode_args.hpp"
#include "passes/builtin_ids.hpp"

namespace ov::py {

namespace {

PyRef text(std::string_view s) {
  return PyRef::steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// Classes made by a class statement (or by calling `type`) share the
// interpreter's deallocator of such classes; classes of extension modules,
// this one and its copies included, bring their own. Null when no class can
// be made to learn it, which refuses every class.
destructor python_class_dealloc() {
  static std::atomic<destructor> known{nullptr};
  destructor dealloc = known.load(std::memory_order_relaxed);
  if (dealloc != nullptr) return dealloc;
  PyRef probe = PyRef::steal(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s(){}", "probe"));
  if (!probe) {
    PyErr_Clear();
    return nullptr;
  }
  dealloc = reinterpret_cast<PyTypeObject*>(probe.get())->tp_dealloc;
  known.store(dealloc, std::memory_order_relaxed);
  return dealloc;
}

bool written_in_python(PyTypeObject* type) {
  return (type->tp_flags & Py_TPFLAGS_HEAPTYPE) != 0 && type->tp_dealloc == python_class_dealloc();
}

// An artifact class is code the record asks us to run: only a class written
// in Python whose `deserialize` comes from a class written in Python, never a
// class of an extension (this module's own included) nor anything else. A
// class written in Python that has no `deserialize` at all passes too when
// its metaclass is `type` or written in Python and gives none but one
// written in Python: calling it then raises the lookup's AttributeError (or
// runs Python code), which is what the caller should see.
bool is_artifact_class(PyObject* cls) {
  if (!PyType_Check(cls)) return false;
  auto* type = reinterpret_cast<PyTypeObject*>(cls);
  if (!written_in_python(type)) return false;
  PyRef name = text("deserialize");
  if (!name) {
    PyErr_Clear();
    return false;
  }
  auto owner = owner_of(type, name.get());
  if (!owner) return false;  // a failed look-up finds no owner
  if (!*owner) {
    PyTypeObject* meta = Py_TYPE(cls);
    if (meta != &PyType_Type && !written_in_python(meta)) return false;
    owner = owner_of(meta, name.get());
    if (!owner) return false;
    if (!*owner) return true;
  }
  return written_in_python(reinterpret_cast<PyTypeObject*>(owner->get()));
}

PyResult<PyRef> deserialized(PyObject* cls, std::string_view payload_bytes) {
  if (auto refused = hook_stack_refusal()) return std::move(*refused);
  PyRef payload =
      PyRef::steal(PyBytes_FromStringAndSize(payload_bytes.data(), static_cast<Py_ssize_t>(payload_bytes.size())));
  if (!payload) return PyErr::fetch();
  PyRef result = PyRef::steal(PyObject_CallMethod(cls, "deserialize", "O", payload.get()));
  if (!result) return PyErr::fetch();
  return result;
}

using pipeline::ErasedArtifact;

std::atomic<BuiltinArtifactRestore> g_builtin_restore{nullptr};

PyResult<PyRef> restore(const ErasedArtifact& erased) {
  ErasedArtifact copy = erased;
  if (const BuiltinArtifactRestore builtin = g_builtin_restore.load(std::memory_order_acquire)) {
    if (auto made = builtin(copy)) return std::move(*made);
  }
  if (copy.type_tag == passes::ids::kPyAdapterArtifact) {
    auto restored = restore_checked_adapter(copy);
    if (restored.ok()) return PyTransformationPassAdapterArtifact::create(std::move(restored).value().artifact);
    // The stack limit refused to call the Python code the row needs (the
    // class lookups, `deserialize`): the refusal is the framework's own, not
    // a failure to restore.
    if (restored.error().kind() == pipeline::TranspilerErrorKind::StackExhausted) {
      return transpiler_error_to_pyerr(std::move(restored).error());
    }
  }
  // Every failure is dropped: one text for all, no cause.
  return error_to_pyerr(CoreError(ErrorKind::Internal, "failed to restore artifact for tag: " + copy.type_tag));
}

using M = Members<PyErasedArtifact>;
const Items<PyErasedArtifact> kRestoreItems{
    M::method<"restore()", &restore>(
        "Restore the erased artifact into the first supported concrete Python wrapper.\n\n"
        "This mirrors the currently registered built-in transformation artifacts as\n"
        "well as Python-defined transformation adapters."),
};

const Items<PyTransformationPassAdapterArtifact> kAdapterItems{};

}  // namespace

void set_builtin_artifact_restore(BuiltinArtifactRestore restore) {
  g_builtin_restore.store(restore, std::memory_order_release);
}

PyResult<PyRef> import_module(std::string_view name) {
  PyRef module_name = text(name);
  if (!module_name) return PyErr::fetch();
  PyRef module = PyRef::steal(PyImport_Import(module_name.get()));
  if (!module) return PyErr::fetch();
  return module;
}

PyResult<PyRef> class_named(passes::PythonClassName name) {
  // The import and the attribute lookup may run Python code (a module's
  // `__getattr__`, an import hook) that calls into the framework again.
  if (auto refused = hook_stack_refusal()) return std::move(*refused);
  OV_ASSIGN(auto module, import_module(name.module));
  PyRef qualname = text(name.qualname);
  if (!qualname) return PyErr::fetch();
  PyRef cls = PyRef::steal(PyObject_GetAttr(module.get(), qualname.get()));
  if (!cls) return PyErr::fetch();
  return cls;
}

pipeline::TResult<PyRef> restore_adapter_artifact(const passes::AdapterBlob& blob) {
  using pipeline::TranspilerError;
  auto cls = class_named(blob.artifact_class);
  if (!cls) return hook_failure(std::move(cls).error());
  if (!is_artifact_class(cls->get())) {
    return TranspilerError::not_an_artifact_class(blob.artifact_class.module, blob.artifact_class.qualname);
  }
  auto artifact = deserialized(cls->get(), blob.payload);
  if (!artifact) return hook_failure(std::move(artifact).error());
  return std::move(*artifact);
}

}  // namespace ov::py
