/*
 * Binds PyExpression to Python: it turns Python objects into expression contents and arithmetic
 * operands, and wraps results back into new PyExpression objects. Operand conversion first tries
 * fast paths for exact floats, ints and bools, borrowable PyExpressions and plain variables.
 * Anything else goes through the expression, variable and number conversions in turn, and their
 * failures are gathered into one error. `_expr` and `_v` are read through a shared ConverterReads,
 * so each attribute is looked up once per operation.
 */
#include "python/expression/py_expression.hpp"

#include <optional>
#include <string>
#include <vector>

#include "python/environment/active_environment.hpp"
#include "python/environment/py_environment.hpp"
#include "python/utilities/converters.hpp"
#include "python/utilities/sequence.hpp"
#include "python/utilities/union_error.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {
namespace {
// Hands extract_object the designated content itself, so a converted argument is a new handle to
// the same value rather than a copy.
ExprContent same_content(const ExprContent& content) { return content; }
}  // namespace

PyResult<PyRef> new_py_expression(ExprContent content) { return PyExpression::create(std::move(content)); }

PyResult<ExprContent> FromPy<ExprContent>::convert(PyObject* obj) {
  return extract_object<PyExpression, &same_content>(obj, kExpressionConverter);
}

PyResult<ExprContent> FromPy<ExprContent>::convert(PyObject* obj, std::optional<PyRef>& read) {
  return extract_object<PyExpression, &same_content>(obj, kExpressionConverter, read);
}

PyObject* ToPy<ExprContent>::convert(ExprContent&& content) {
  auto obj = new_py_expression(std::move(content));
  // On failure the pending Python error is put back in the interpreter and null is returned, as a
  // failed C API conversion must.
  if (!obj) {
    std::move(obj).error().restore();
    return nullptr;
  }
  return obj->release();
}

PyResult<OpsOther> FromPy<OpsOther>::convert(PyObject* obj) {
  ConverterReads reads;
  return convert(obj, reads);
}

PyResult<OpsOther> FromPy<OpsOther>::convert(PyObject* obj, ConverterReads& reads) {
  // Built-in numbers carry no `_expr` or `_v`: straight to the number, without
  // the attribute lookups (which fail by raising) of the general path.
  if (PyFloat_CheckExact(obj)) return OpsOther{PyFloat_AS_DOUBLE(obj)};
  if (PyLong_CheckExact(obj) || PyBool_Check(obj)) {
    // An int too large for a double gives -1.0 with an error set; only that case clears the error
    // and falls through. For example, 10**400 goes on to the general path.
    const double v = PyLong_AsDouble(obj);
    if (!(v == -1.0 && PyErr_Occurred())) return OpsOther{v};
    (void)PyErr::fetch();  // too large: the general path reports it
  }
  if (PyExpression::check(obj)) {
    BorrowFlag& flag = PyExpression::borrow_flag(obj);
    // When the shared borrow is refused, the object is not rejected here; it falls through to the
    // general conversions below.
    if (flag.try_shared()) {
      OpsOther out{PyExpression::payload(obj)};
      flag.release_shared();
      return out;
    }
  }
  // A variable, unless its class has been given an `_expr` (which would win);
  // the look-up of a missing attribute raises nothing.
  if (Py_TYPE(obj) == PyVariable::type() && PyVariable::built(obj)) {
    BorrowFlag& flag = PyVariable::borrow_flag(obj);
    // The attribute read is stored in reads.expr, so the FromPy<ExprContent> call below reuses it
    // instead of looking it up again.
    OV_ASSIGN(PyObject* expr_attr, converter_attribute_once(obj, kExpressionConverter, reads.expr));
    if (expr_attr == nullptr && flag.try_shared()) {
      OpsOther out{PyVariable::payload(obj)};
      flag.release_shared();
      return out;
    }
  }
  auto expr = FromPy<ExprContent>::convert(obj, reads.expr);
  if (expr) return OpsOther{std::move(*expr)};
  auto var = FromPy<core::VarRef>::convert(obj, reads.var);
  if (var) return OpsOther{std::move(*var)};
  auto num = FromPy<double>::convert(obj);
  if (num) return OpsOther{*num};
  return union_extraction_error("OpsOther", {{"Expr", &expr.error()},
                                             {"Var", &var.error()},
                                             {"Num", &num.error()}});
}

namespace {

using M = Members<PyExpression>;

PyResult<ExprContent> new_expression(std::optional<core::SharedEnvironment> env) {
  OV_ASSIGN(auto target, environment_or_active(std::move(env)));
  return ExprContent::of(core::Expression(std::move(target)));
}

PyResult<core::Expression> constant(double val, std::optional<core::SharedEnvironment> env) {
  OV_ASSIGN(auto target, environment_or_active(std::move(env)));
  core::Expression out(std::move(target));
  out.offset = val + out.offset;  // so that -0.0 gives +0.0, as every addition does
  return out;
}

// Copies of the expressions, all in one new copy of their environment.
Result<std::vector<core::Expression>> deep_clone_many(std::vector<ExprContent> exprs) {
  std::vector<core::Expression> copies;
  copies.reserve(exprs.size());
  for (const ExprContent& content : exprs) copies.push_back(content.clone());
  exprs.clear();
  // An empty list returns at once; with no expression there is no environment to clone.
  if (copies.empty()) return copies;
  const core::SharedEnvironment source = copies.front().envidx;
  // Every copy must share the first copy's environment; a mismatch returns the check's error
  // before any environment is cloned.
  for (const core::Expression& copy : copies) OV_TRY(core::check_same_env(source, copy.envidx));
  // A single deep clone is shared by all copies, so the copies stay in one environment together
  // but apart from the originals.
  const core::SharedEnvironment target = source.deep_clone();
  for (core::Expression& copy : copies) copy.envidx = target;
  return copies;
}

const Items<PyExpression> kExpressionItems{
    M::constructor<"__new__(env=None)", &new_expression>(),
    M::static_method<"const(val, env=None)", &constant>(
        "Create a constant expression in the requested environment.\n\n"
        "The implementation goes through `OvAddAssign` so constant creation shares\n"
        "the same normalization rules as other expression-building paths."),
    M::static_method<"deep_clone_many(exprs)", &deep_clone_many>(),
};

}  // namespace
}  // namespace ov::py
