// The read-only queries of PyExpression: its environment, constant, single
// coefficients, distinct variables, degree and its terms by degree. Each reads
// the designated expression (a model view: the model's objective as it is now)
// under one read lock, copies out plain records, and builds the Python result
// after the lock is released.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/expression_items.hpp"
#include "python/utilities/sequence.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/py_expression.hpp"
#include "python/expression/terms.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {
namespace {

// A linear term copied out under the read lock, so that its Python tuple can be built after the
// lock is released.
struct LinearItem {
  core::VarRef var;
  double coefficient;
};
// A higher-order term, copied the same way: its variables in the order of the stored list, and the
// coefficient.
struct HigherOrderItem {
  std::vector<core::VarRef> vars;
  double coefficient;
};

}  // namespace

template <>
struct ToPy<LinearItem> {
  // Builds (variable, coefficient). A failed variable conversion is passed on as nullptr. The "O"
  // format adds its own reference, so the PyRef still releases the one it holds.
  static PyObject* convert(LinearItem&& item) {
    PyRef var = PyRef::steal(ToPy<core::VarRef>::convert(std::move(item.var)));
    if (!var) return nullptr;
    return Py_BuildValue("(Od)", var.get(), item.coefficient);
  }
};

template <>
struct ToPy<core::QuadraticTermRef> {
  // Builds (row, column, coefficient). The column is converted only after the row succeeds; on any
  // failure the PyRef holders release whatever was made.
  static PyObject* convert(core::QuadraticTermRef&& item) {
    PyRef row = PyRef::steal(ToPy<core::VarRef>::convert(std::move(item.row)));
    if (!row) return nullptr;
    PyRef column = PyRef::steal(ToPy<core::VarRef>::convert(std::move(item.column)));
    if (!column) return nullptr;
    return Py_BuildValue("(OOd)", row.get(), column.get(), item.coefficient);
  }
};

template <>
struct ToPy<HigherOrderItem> {
  // Builds (vars, coefficient), where vars is the Python form of the variable list.
  static PyObject* convert(HigherOrderItem&& item) {
    PyRef vars = PyRef::steal(ToPy<std::vector<core::VarRef>>::convert(std::move(item.vars)));
    if (!vars) return nullptr;
    return Py_BuildValue("(Od)", vars.get(), item.coefficient);
  }
};

namespace {

using M = Members<PyExpression>;
using Variables = std::vector<core::VarRef>;

// A variable argument must name a variable of the expression's own
// environment: the index alone would answer for another variable.
Status check_own(const core::Expression& e, const core::VarRef& var) {
  return core::check_same_env(e.envidx, var.env());
}

core::SharedEnvironment environment(const ExprContent& self) { return self.environment(); }

Result<std::size_t> num_variables(const ExprContent& self) {
  return self.read([](const core::Expression& e) { return e.num_vars(); });
}

double get_offset(const ExprContent& self) {
  return self.read([](const core::Expression& e) { return e.offset; });
}

Result<double> get_linear(const ExprContent& self, core::VarRef var) {
  // The check runs inside the lock against e.envidx, so a variable of another environment fails
  // instead of reading whatever term has the same index.
  return self.read([&](const core::Expression& e) -> Result<double> {
    OV_TRY(check_own(e, var));
    return e.linear.get(var.index());
  });
}

Result<double> get_quadratic(const ExprContent& self, core::VarRef u, core::VarRef v) {
  return self.read([&](const core::Expression& e) -> Result<double> {
    OV_TRY(check_own(e, u));
    OV_TRY(check_own(e, v));
    // Both variables are checked first. An expression with no quadratic part then answers 0.0 for
    // any pair.
    return e.quadratic ? e.quadratic->get(u.index(), v.index()) : 0.0;
  });
}

// The list is not reduced by the product rules: it finds a term only when its
// sorted form is the term's stored list.
Result<double> get_higher_order(const ExprContent& self, Variables vars) {
  // The indices are copied before the lock is taken. Every variable is still checked inside the
  // lock, so a foreign variable fails even when there is no higher-order part.
  std::vector<std::uint32_t> indices;
  indices.reserve(vars.size());
  for (const core::VarRef& var : vars) indices.push_back(var.index());
  return self.read([&](const core::Expression& e) -> Result<double> {
    for (const core::VarRef& var : vars) OV_TRY(check_own(e, var));
    return e.higher_order ? e.higher_order->get(indices) : 0.0;
  });
}

Result<std::vector<core::VarRef>> variables(const ExprContent& self) {
  return self.read([](const core::Expression& e) { return core::expression_variables(e); });
}

std::size_t degree(const ExprContent& self) {
  return self.read([](const core::Expression& e) { return e.degree(); });
}

// Terms whose bias is zero are left out, so a term that has cancelled to zero is not listed. Each
// variable is rebuilt from the expression's environment and the stored index.
std::vector<LinearItem> linear_items(const ExprContent& self) {
  return self.read([](const core::Expression& e) {
    std::vector<LinearItem> out;
    for (const core::OneVarTerm& t : e.linear.entries()) {
      if (!core::is_zero(t.bias)) out.push_back({core::VarRef(e.envidx, t.idx), t.bias});
    }
    return out;
  });
}

// Takes every term QuadraticTermRefs yields, with no zero filter here, unlike linear_items and
// higher_order_items.
std::vector<core::QuadraticTermRef> quadratic_items(const ExprContent& self) {
  return self.read([](const core::Expression& e) {
    std::vector<core::QuadraticTermRef> out;
    for (const core::QuadraticTermRef& t : core::QuadraticTermRefs(e)) out.push_back(t);
    return out;
  });
}

std::vector<HigherOrderItem> higher_order_items(const ExprContent& self) {
  return self.read([](const core::Expression& e) {
    std::vector<HigherOrderItem> out;
    // An expression with no higher-order part gives an empty list.
    if (!e.higher_order) return out;
    for (const auto& [list, c] : *e.higher_order) {
      if (core::is_zero(c)) continue;
      HigherOrderItem item{{}, c};
      item.vars.reserve(list.size());
      for (std::uint32_t idx : list) item.vars.emplace_back(e.envidx, idx);
      out.push_back(std::move(item));
    }
    return out;
  });
}

// Takes its own read lock through degree.
bool is_constant(const ExprContent& self) { return degree(self) == 0; }

bool has_quadratic(const ExprContent& self) {
  // A quadratic part that exists but holds only zero coefficients reports false.
  return self.read([](const core::Expression& e) { return e.quadratic && e.quadratic->has_nonzero(); });
}

bool has_higher_order(const ExprContent& self) {
  return self.read(
      [](const core::Expression& e) { return e.higher_order && e.higher_order->has_nonzero(); });
}

// Binds these functions to PyExpression: environment and num_variables as attributes, and the rest
// as methods under the given signatures.
const Items<PyExpression> kQueryItems{
    M::getter<&environment>("environment"),
    M::getter<&num_variables>("num_variables"),
    M::method<"get_offset()", &get_offset>(),
    M::method<"get_linear(var)", &get_linear>(),
    M::method<"get_quadratic(u, v)", &get_quadratic>(),
    M::method<"get_higher_order(vars)", &get_higher_order>(),
    M::method<"items()", &expression_items>(),
    M::method<"variables()", &variables>(),
    M::method<"degree()", &degree>(),
    M::method<"linear_items()", &linear_items>(),
    M::method<"quadratic_items()", &quadratic_items>(),
    M::method<"higher_order_items()", &higher_order_items>(),
    M::method<"is_constant()", &is_constant>(),
    M::method<"has_quadratic()", &has_quadratic>(),
    M::method<"has_higher_order()", &has_higher_order>(),
};

}  // namespace
}  // namespace ov::py
