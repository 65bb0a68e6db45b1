/*
 * Turns an expression's terms into Python objects. expression_items copies every term under one
 * read lock into a snapshot, and the iterator hands out the snapshot's items one at a time, each
 * converted to a (term, coefficient) tuple. The class of a term object follows from its count of
 * variables: none, one, two, or more. Each term class has a string form, getters for its variables
 * and a `__match_args__` tuple naming those getters, so terms can be taken apart in a match
 * statement.
 */
#include "python/expression/terms.hpp"

#include <optional>
#include <string>
#include <utility>

#include "python/expression/py_expression.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

// The count decides the class. For example, three variables give a PyHigherOrder holding all
// three, and an empty list gives a PyConstant, which carries no payload.
PyResult<PyRef> new_term_object(std::vector<core::VarRef> variables) {
  switch (variables.size()) {
    case 0:
      return PyConstant::create(NoPayload{});
    case 1:
      return PyLinear::create(std::move(variables[0]));
    case 2:
      return PyQuadratic::create(QuadraticVars{std::move(variables[0]), std::move(variables[1])});
    default:
      return PyHigherOrder::create(std::move(variables));
  }
}

// Copies the items while the caller holds the read lock, so nothing from the expression is touched
// after the lock is released.
std::vector<core::TermItem> collect_term_items(const core::Expression& e) {
  std::vector<core::TermItem> items;
  for (const core::TermItem& item : core::ExpressionItems(e)) items.push_back(item);
  return items;
}

// A failed term object puts its error back as the current Python error before returning nullptr.
// PyTuple_Pack takes its own references, so the PyRef holders can release theirs.
PyObject* ToPy<core::TermItem>::convert(core::TermItem&& item) {
  auto term = new_term_object(std::move(item.variables));
  if (!term) {
    std::move(term).error().restore();
    return nullptr;
  }
  PyRef coefficient = PyRef::steal(PyFloat_FromDouble(item.coefficient));
  if (!coefficient) return nullptr;
  return PyTuple_Pack(2, term->get(), coefficient.get());
}

// The snapshot is fixed when items() is called: later changes to the expression do not show up in
// an iterator already made.
New<PyExpressionIterator> expression_items(const ExprContent& self) {
  return {TermSnapshot{self.read([](const core::Expression& e) { return collect_term_items(e); })}};
}

namespace {

// ---- the iterator ----

PyRef iterator_self(Self<const TermSnapshot> self) { return PyRef::borrow(self.obj); }

// Once the position reaches the end, nullopt is returned and iteration stops. Further calls keep
// returning nullopt, since the position is never reset.
std::optional<core::TermItem> iterator_next(TermSnapshot& snapshot) {
  if (snapshot.position >= snapshot.items.size()) return std::nullopt;
  // A copy: the snapshot keeps its own handles.
  return snapshot.items[snapshot.position++];
}

// ---- texts and attributes ----

// "{kind}({names})", the names joined by ", "; the first name that does not
// resolve ends the text with VariableNotExisting.
Result<std::string> term_text(const char* kind, std::span<const core::VarRef> variables) {
  std::string text = kind;
  text += '(';
  for (std::size_t i = 0; i < variables.size(); ++i) {
    // A name is read before its separator is added, so on failure nothing partial is returned. For
    // example, Quadratic over x and y gives "Quadratic(x, y)".
    OV_ASSIGN(std::string name, variables[i].name());
    if (i > 0) text += ", ";
    text += name;
  }
  text += ')';
  return text;
}

std::string constant_str(const NoPayload&) { return "Constant()"; }
Result<std::string> linear_str(const core::VarRef& var) { return term_text("Linear", {&var, 1}); }
Result<std::string> quadratic_str(const QuadraticVars& q) {
  // Copies both variables into an array so they can be passed as one span.
  const core::VarRef pair[] = {q.var_a, q.var_b};
  return term_text("Quadratic", pair);
}
Result<std::string> higher_order_str(const std::vector<core::VarRef>& vars) {
  return term_text("HigherOrder", vars);
}

core::VarRef linear_var(const core::VarRef& var) { return var; }
core::VarRef quadratic_var_a(const QuadraticVars& q) { return q.var_a; }
core::VarRef quadratic_var_b(const QuadraticVars& q) { return q.var_b; }
std::vector<core::VarRef> higher_order_vars(const std::vector<core::VarRef>& vars) { return vars; }

PyResult<PyRef> names_tuple(std::initializer_list<const char*> names) {
  PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(names.size())));
  if (!tuple) return PyErr::fetch();
  Py_ssize_t i = 0;
  for (const char* name : names) {
    PyObject* text = PyUnicode_FromString(name);
    if (text == nullptr) return PyErr::fetch();
    // PyTuple_SET_ITEM takes over the string's reference. If a later string fails, the PyRef
    // releases the tuple together with the strings already placed in it.
    PyTuple_SET_ITEM(tuple.get(), i++, text);
  }
  return tuple;
}
PyResult<PyRef> linear_match_args() { return names_tuple({"var"}); }
PyResult<PyRef> quadratic_match_args() { return names_tuple({"var_a", "var_b"}); }
PyResult<PyRef> higher_order_match_args() { return names_tuple({"vars"}); }

// Makes the iterator its own `__iter__`, as Python iterators require.
const Items<PyExpressionIterator> kIteratorItems{
    Members<PyExpressionIterator>::unary<Py_tp_iter, &iterator_self>(),
    Members<PyExpressionIterator>::next<&iterator_next>(),
};

// A constant term has no variables, so its only member is the string form.
const Items<PyConstant> kConstantItems{
    Members<PyConstant>::unary<Py_tp_str, &constant_str>(),
};

const Items<PyLinear> kLinearItems{
    Members<PyLinear>::getter<&linear_var>("var"),
    Members<PyLinear>::class_attr<&linear_match_args>("__match_args__"),
    Members<PyLinear>::unary<Py_tp_str, &linear_str>(),
};

const Items<PyQuadratic> kQuadraticItems{
    Members<PyQuadratic>::getter<&quadratic_var_a>("var_a"),
    Members<PyQuadratic>::getter<&quadratic_var_b>("var_b"),
    Members<PyQuadratic>::class_attr<&quadratic_match_args>("__match_args__"),
    Members<PyQuadratic>::unary<Py_tp_str, &quadratic_str>(),
};

const Items<PyHigherOrder> kHigherOrderItems{
    Members<PyHigherOrder>::getter<&higher_order_vars>("vars"),
    Members<PyHigherOrder>::class_attr<&higher_order_match_args>("__match_args__"),
    Members<PyHigherOrder>::unary<Py_tp_str, &higher_order_str>(),
};

}  // namespace
}  // namespace ov::py
