#include "python/expression/quicksum.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "python/environment/active_environment.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/expression_ops.hpp"
#include "python/expression/py_expression.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {
namespace {

// An item, or the exception the iterator raised in its place (always last).
using Entry = std::variant<PyRef, PyErr>;

// NumPy arrays (and whatever calls itself an array) are summed flat.
PyResult<PyRef> flattened(PyObject* iterable) {
  PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(iterable)));
  if (!name) return PyErr::fetch();
  PyRef upper = PyRef::steal(PyObject_CallMethod(name.get(), "upper", nullptr));
  if (!upper) return PyErr::fetch();
  PyRef marker = PyRef::steal(PyUnicode_FromString("ARRAY"));
  if (!marker) return PyErr::fetch();
  const int found = PyUnicode_Contains(upper.get(), marker.get());
  if (found < 0) return PyErr::fetch();
  if (found == 0) return PyRef::borrow(iterable);
  PyRef flat = PyRef::steal(PyObject_CallMethod(iterable, "flatten", nullptr));
  if (!flat) return PyErr::fetch();
  return flat;
}

PyResult<std::vector<Entry>> gather(PyObject* iterable) {
  PyRef iter = PyRef::steal(PyObject_GetIter(iterable));
  if (!iter) return PyErr::fetch();
  std::vector<Entry> entries;
  auto grow = [&] {
    const Py_ssize_t hint = PyObject_LengthHint(iter.get(), 0);
    if (hint < 0) {
      PyErr_WriteUnraisable(iter.get());
      return;
    }
    entries.reserve(entries.size() + static_cast<std::size_t>(hint) + 1);
  };
  while (true) {
    PyObject* item = PyIter_Next(iter.get());
    if (item == nullptr) {
      if (PyErr_Occurred()) entries.emplace_back(PyErr::fetch());
      break;
    }
    entries.emplace_back(PyRef::steal(item));
    if (entries.size() == 1 || entries.size() == entries.capacity()) grow();
  }
  return entries;
}

// The attribute, or null when it is missing (any lookup failure counts so).
PyRef attribute(PyObject* obj, const char* name) {
  PyRef held = PyRef::steal(PyObject_GetAttrString(obj, name));
  if (!held) (void)PyErr::fetch();
  return held;
}

bool plain_number(PyObject* obj) { return PyFloat_CheckExact(obj) || PyLong_CheckExact(obj) || PyBool_Check(obj); }

// The environment an item yields for inference, if any.
PyResult<std::optional<core::SharedEnvironment>> item_environment(PyObject* obj) {
  using Out = std::optional<core::SharedEnvironment>;
  if (PyVariable::check(obj)) return Out(PyVariable::payload(obj).env());
  if (PyExpression::check(obj)) return Out(PyExpression::payload(obj).environment());
  if (plain_number(obj)) return Out();
  if (PyRef expr = attribute(obj, "_expr")) {
    if (!PyExpression::check(expr.get())) return not_an_instance(expr.get(), "PyExpression");
    return Out(PyExpression::payload(expr.get()).environment());
  }
  if (PyRef var = attribute(obj, "_v")) {
    if (!PyVariable::check(var.get())) return not_an_instance(var.get(), "PyVariable");
    return Out(PyVariable::payload(var.get()).env());
  }
  return Out();
}

// The operand an item adds.
PyResult<OpsOther> item_operand(PyObject* obj) {
  if (PyVariable::check(obj) || PyExpression::check(obj) || plain_number(obj)) {
    return FromPy<OpsOther>::convert(obj);
  }
  if (PyRef expr = attribute(obj, "_expr")) {
    auto content = FromPy<ExprContent>::convert(expr.get());
    if (!content) return std::move(content).error();
    return OpsOther{std::move(*content)};
  }
  if (PyRef var = attribute(obj, "_v")) {
    auto v = FromPy<core::VarRef>::convert(var.get());
    if (!v) return std::move(v).error();
    return OpsOther{std::move(*v)};
  }
  return FromPy<OpsOther>::convert(obj);
}

PyResult<PyRef> quicksum(PyObject* iterable, std::optional<ExprContent> start) {
  auto source = flattened(iterable);
  if (!source) return std::move(source).error();
  auto gathered = gather(source->get());
  if (!gathered) return std::move(gathered).error();
  std::vector<Entry>& entries = *gathered;

  // Without `start` the sum is built in an expression of this call's own,
  // which nothing else can see until it is returned: no lock, no snapshot.
  std::optional<core::Expression> own;
  if (!start) {
    std::optional<core::SharedEnvironment> env;
    auto active = active_environment();
    if (active) {
      env = std::move(*active);
    } else {
      for (Entry& entry : entries) {
        if (PyErr* err = std::get_if<PyErr>(&entry)) return std::move(*err);
        auto found = item_environment(std::get<PyRef>(entry).get());
        if (!found) return std::move(found).error();
        if (*found) env = std::move(*found);
      }
      if (!env) {
        return error_of<Exc::PyStartCannotBeInferredError>("start cannot be inferred and no active environment found.");
      }
    }
    own.emplace(std::move(*env));
  }

  for (Entry& entry : entries) {
    if (PyErr* err = std::get_if<PyErr>(&entry)) return std::move(*err);
    auto operand = item_operand(std::get<PyRef>(entry).get());
    if (!operand) return std::move(operand).error();
    Status added = own ? add_operand(*own, *operand) : expr_content_add_assign(*start, *operand);
    if (!added.ok()) return error_to_pyerr(std::move(added).error());
  }
  if (own) return new_py_expression(ExprContent::of(std::move(*own)));
  return new_py_expression(std::move(*start));
}

}  // namespace

PyMethodDef* quicksum_function() { return module_function<"quicksum(iterable, start=None)", &quicksum>(); }

}  // namespace ov::py
