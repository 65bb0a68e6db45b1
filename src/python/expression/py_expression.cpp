// Making and reading PyExpression objects.
#include "python/expression/py_expression.hpp"

#include "python/utilities/converters.hpp"

namespace ov::py {
namespace {
ExprContent same_content(const ExprContent& content) { return content; }
}  // namespace

PyResult<PyRef> new_py_expression(ExprContent content) { return PyExpression::create(std::move(content)); }

PyResult<ExprContent> FromPy<ExprContent>::convert(PyObject* obj) {
  return extract_object<PyExpression, &same_content>(obj, kExpressionConverter);
}

PyObject* ToPy<ExprContent>::convert(ExprContent&& content) {
  auto obj = new_py_expression(std::move(content));
  if (!obj) {
    std::move(obj).error().restore();
    return nullptr;
  }
  return obj->release();
}

}  // namespace ov::py
