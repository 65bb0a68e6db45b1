#include "python/pipeline/backwards.hpp"

#include <optional>
#include <string>

#include "passes/builtin_passes.hpp"
#include "python/errors/error_map.hpp"
#include "python/pipeline/adapter_artifact.hpp"
#include "python/pipeline/hook_stack.hpp"

namespace ov::py {

void register_builtin_backwards() {
  // The passes with artifacts to decode, and the adapters of passes written
  // in Python, add theirs as they are built.
  passes::register_core_backwards();
  register_adapter_backwards();
}

CoreError pyerr_to_core_error(PyErr err) {
  PyRef exc = std::move(err).into_exception();
  // str() runs Python code, which may fail again through this very path: it
  // is taken once, for the cause's text and for this one.
  std::optional<std::string> message;
  if (PyObject* s = PyObject_Str(exc.get())) {
    message = str_of(s);
    Py_DECREF(s);
  } else {
    PyErr_Clear();
  }
  // "{type qualname}: {str()}", the text under which hooks' failures travel.
  std::string text;
  if (PyObject* qualname =
          PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), "__qualname__")) {
    text = str_of(qualname);
    Py_DECREF(qualname);
  } else {
    PyErr_Clear();
    text = _PyType_Name(Py_TYPE(exc.get()));
  }
  text += message ? ": " + *message : std::string(": <exception str() failed>");
  auto cause = std::make_shared<const PythonCause>(std::move(exc), message.value_or(std::string()));
  return CoreError::with_cause(CoreError(ErrorKind::Internal, std::move(text)), cause);
}

pipeline::TranspilerError hook_failure(PyErr err) {
  using pipeline::TranspilerError;
  if (is_hook_stack_refusal(err)) return TranspilerError::stack_exhausted(TranspilerError::kCallPythonCode);
  return TranspilerError::external(pyerr_to_core_error(std::move(err)));
}

namespace {

PyResult<PyRef> checked(PyObject* result) {
  if (result == nullptr) return PyErr::fetch();
  return PyRef::steal(result);
}

PyResult<PyRef> text_object(std::string_view s) {
  return checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

}  // namespace

PyResult<PyRef> call_class_backward(std::string_view module_name, std::string_view qualname,
                                    PyObject* artifact, PyObject* solution) {
  if (auto refused = hook_stack_refusal()) return std::move(*refused);
  OV_ASSIGN(auto name, text_object(module_name));
  OV_ASSIGN(auto module, checked(PyImport_Import(name.get())));
  OV_ASSIGN(auto attribute, text_object(qualname));
  OV_ASSIGN(auto cls, checked(PyObject_GetAttr(module.get(), attribute.get())));
  OV_ASSIGN(auto method, checked(PyObject_GetAttrString(cls.get(), "_backward")));
  PyObject* args[] = {artifact, solution};
  return checked(PyObject_Vectorcall(method.get(), args, 2, nullptr));
}

}  // namespace ov::py
