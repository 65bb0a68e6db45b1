// New expressions derived from one without changing it: the terms a Python
// predicate keeps, the neighbourhood and partial derivative of a variable,
// substitution of a variable and the split by a list of variables. Each reads
// the designated expression under one read lock and never calls Python code
// while a lock is held.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "python/bind/convert.hpp"
#include "python/utilities/sequence.hpp"
#include "python/utilities/union_error.hpp"
#include "python/errors/error_map.hpp"
#include "python/expression/py_expression.hpp"
#include "python/expression/terms.hpp"
#include "python/utilities/predicate.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

namespace {

// What replaces the target of `substitute`: a variable, else an expression.
struct Replacement {
  std::variant<core::VarRef, ExprContent> value;
};

}  // namespace

template <>
struct FromPy<Replacement> {
  static PyResult<Replacement> convert(PyObject* obj) {
    auto var = FromPy<core::VarRef>::convert(obj);
    if (var) return Replacement{std::move(*var)};
    auto expr = FromPy<ExprContent>::convert(obj);
    if (expr) return Replacement{std::move(*expr)};
    PyErr as_var = std::move(var).error();
    PyErr as_expr = std::move(expr).error();
    return union_extraction_error("Replacement", {{"Var", &as_var}, {"Expr", &as_expr}});
  }
};

namespace {

using M = Members<PyExpression>;

// ---- filter ----

// Offers one term to `cond`; the term object, the float and the answer are
// released before the answer is used.
PyResult<bool> ask(PyObject* cond, const core::TermItem& item) {
  OV_ASSIGN(auto term, new_term_object(item.variables));
  PyRef coefficient = PyRef::steal(PyFloat_FromDouble(item.coefficient));
  if (!coefficient) return PyErr::fetch();
  PyObject* args[] = {term.get(), coefficient.get()};
  PyRef answer = PyRef::steal(PyObject_Vectorcall(cond, args, 2, nullptr));
  if (!answer) return PyErr::fetch();
  return FromPy<bool>::convert(answer.get());
}

void keep(core::Expression& out, const core::TermItem& item) {
  const auto& vars = item.variables;
  switch (vars.size()) {
    case 0:
      out.offset += item.coefficient;
      return;
    case 1:
      out.linear.add(vars[0].index(), item.coefficient);
      return;
    case 2:
      if (!out.quadratic) out.quadratic.emplace();
      out.quadratic->entry(vars[0].index(), vars[1].index()) += item.coefficient;
      return;
    default: {
      std::vector<std::uint32_t> list;
      list.reserve(vars.size());
      for (const core::VarRef& v : vars) list.push_back(v.index());
      if (!out.higher_order) out.higher_order.emplace();
      out.higher_order->entry(list) += item.coefficient;
    }
  }
}

// The terms are collected first and the lock released, so `cond` may read or
// change the expression: the result holds the terms as they were collected.
PyResult<core::Expression> filter(const ExprContent& self, PyObject* cond) {
  if (PyCallable_Check(cond) == 0) return type_error("The parameter 'cond' must be a callable");
  auto [env, items] = self.read([](const core::Expression& e) {
    return std::pair(e.envidx, collect_term_items(e));
  });
  core::Expression out(std::move(env));
  for (const core::TermItem& item : items) {
    auto accepted = ask(cond, item);
    if (!accepted) return computation_error(std::move(accepted).error());
    if (*accepted) keep(out, item);
  }
  return out;
}

// ---- neighborhood, derivative ----

Result<std::vector<core::VarRef>> neighborhood(const ExprContent& self, core::VarRef var) {
  return self.read([&](const core::Expression& e) -> Result<std::vector<core::VarRef>> {
    OV_TRY(core::check_same_env(e.envidx, var.env()));
    return e.neighborhood(var.index());
  });
}

Result<core::Expression> derivative(const ExprContent& self, core::VarRef var) {
  return self.read([&](const core::Expression& e) -> Result<core::Expression> {
    OV_TRY(core::check_same_env(e.envidx, var.env()));
    return e.derivative(var.index());
  });
}

// ---- substitute, separate ----

// The replacement as an expression of its own; an expression argument is
// copied under its own lock before self is locked, so `e.substitute(x, e)`
// never takes one lock twice.
Result<core::Expression> replacement_expression(Replacement replacement) {
  if (auto* var = std::get_if<core::VarRef>(&replacement.value)) {
    core::Expression one(var->env(), 1.0);
    OV_TRY(one.mul_var(*var));
    return one;
  }
  return std::get<ExprContent>(replacement.value).clone();
}

Result<core::Expression> substitute(const ExprContent& self, core::VarRef target, Replacement replacement) {
  OV_ASSIGN(core::Expression by, replacement_expression(std::move(replacement)));
  return self.read([&](const core::Expression& e) { return e.substitute(target, by); });
}

PyResult<PyRef> separate(const ExprContent& self, std::vector<core::VarRef> variables) {
  auto parts = self.read([&](const core::Expression& e) {
    return e.separate(std::span<const core::VarRef>(variables));
  });
  if (!parts.ok()) return error_to_pyerr(std::move(parts).error());
  auto& [with, without] = parts.value();
  PyRef first = PyRef::steal(ToPy<core::Expression>::convert(std::move(with)));
  if (!first) return PyErr::fetch();
  PyRef second = PyRef::steal(ToPy<core::Expression>::convert(std::move(without)));
  if (!second) return PyErr::fetch();
  PyObject* pair = PyTuple_Pack(2, first.get(), second.get());
  if (pair == nullptr) return PyErr::fetch();
  return PyRef::steal(pair);
}

const Items<PyExpression> kTransformItems{
    M::method<"filter(cond)", &filter>(),
    M::method<"neighborhood(var)", &neighborhood>(),
    M::method<"derivative(var)", &derivative>(),
    M::method<"substitute(target, replacement)", &substitute>(),
    M::method<"separate(variables)", &separate>(),
};

}  // namespace
}  // namespace ov::py
