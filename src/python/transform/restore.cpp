#include "python/transform/restore.hpp"

#include "python/transform/backwards.hpp"

namespace ov::py {

namespace {

PyRef text(std::string_view s) {
  return PyRef::steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

PyResult<PyRef> deserialized(const transform::AdapterBlob& blob) {
  auto module = import_module(blob.artifact_class.module);
  if (!module) return std::move(module).error();
  PyRef name = text(blob.artifact_class.qualname);
  if (!name) return PyErr::fetch();
  PyRef cls = PyRef::steal(PyObject_GetAttr(module->get(), name.get()));
  if (!cls) return PyErr::fetch();
  PyRef payload = PyRef::steal(
      PyBytes_FromStringAndSize(blob.payload.data(), static_cast<Py_ssize_t>(blob.payload.size())));
  if (!payload) return PyErr::fetch();
  PyRef result = PyRef::steal(PyObject_CallMethod(cls.get(), "deserialize", "O", payload.get()));
  if (!result) return PyErr::fetch();
  return result;
}

}  // namespace

PyResult<PyRef> import_module(std::string_view name) {
  PyRef module_name = text(name);
  if (!module_name) return PyErr::fetch();
  PyRef module = PyRef::steal(PyImport_Import(module_name.get()));
  if (!module) return PyErr::fetch();
  return module;
}

transpiler::TResult<PyRef> restore_adapter_artifact(const transform::AdapterBlob& blob) {
  auto artifact = deserialized(blob);
  if (!artifact) return transpiler::TranspilerError::external(pyerr_to_core_error(std::move(artifact).error()));
  return std::move(*artifact);
}

}  // namespace ov::py
