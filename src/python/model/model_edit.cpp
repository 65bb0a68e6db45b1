// Changing a model: variables one by one and as arrays, the objective, the
// constraints. Every argument is converted, and every operand copied under
// its own lock, before the model's write lock is taken.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/bounds/py_bounds.hpp"
#include "python/constraint/constraint_input.hpp"
#include "python/model/model_operands.hpp"
#include "python/model/py_model.hpp"
#include "python/utilities/numpy_array.hpp"
#include "python/utilities/sequence.hpp"
#include "python/utilities/converters.hpp"
#include "python/utilities/union_error.hpp"
#include "python/variable/py_variable.hpp"
#include "python/utilities/enums.hpp"

namespace ov::py {
namespace {
// Passed to take_instance as the projection that returns the expression's content unchanged.
ExprContent same_content(const ExprContent& content) { return content; }
}  // namespace

PyResult<ExpressionObject> FromPy<ExpressionObject>::convert(PyObject* obj) {
  if (!PyExpression::check(obj)) return not_an_instance(obj, "PyExpression");
  // An empty result means the instance could not be borrowed for shared access. It becomes a
  // RuntimeError with the guard's refusal text.
  auto content = detail::take_instance<PyExpression, &same_content>(obj);
  if (!content) return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  return ExpressionObject{std::move(*content)};
}

PyResult<ModelReplacement> FromPy<ModelReplacement>::convert(PyObject* obj) {
  // An expression is tried before a variable. When both fail, the TypeError lists both errors
  // under Replacement.
  auto expr = FromPy<ExprContent>::convert(obj);
  if (expr) return ModelReplacement{std::move(*expr)};
  auto var = FromPy<core::VarRef>::convert(obj);
  if (var) return ModelReplacement{std::move(*var)};
  return union_extraction_error("Replacement", {{"Expr", &expr.error()}, {"Var", &var.error()}});
}

namespace {

using M = Members<PyModel>;

// The shape of an array of variables: a sequence of axis lengths, else one
// length.
struct Shape {
  // One entry per axis, in order. An empty list is an array with no axes.
  std::vector<std::uint64_t> axes;
};

}  // namespace

template <>
struct FromPy<Shape> {
  static PyResult<Shape> convert(PyObject* obj) {
    // A sequence of lengths is tried before a single length. An object that fails both gets a
    // TypeError naming Tuple and Single.
    auto tuple = FromPy<std::vector<std::uint64_t>>::convert(obj);
    if (tuple) return Shape{std::move(*tuple)};
    auto single = FromPy<std::uint64_t>::convert(obj);
    if (single) return Shape{{*single}};
    return union_extraction_error("Shape", {{"Tuple", &tuple.error()}, {"Single", &single.error()}});
  }
};

namespace {

// Absent when neither side is given: the vtype's defaults apply.
std::optional<core::LazyBounds> bounds_request(const std::optional<core::LazyBound>& lower,
                                               const std::optional<core::LazyBound>& upper) {
  // A side given explicitly as NotGiven counts as absent. So passing NotGiven on both sides equals
  // passing neither.
  auto given = [](const std::optional<core::LazyBound>& side) {
    return side && side->kind != core::LazyBound::Kind::NotGiven;
  };
  if (!given(lower) && !given(upper)) return std::nullopt;
  // With one side given, the other becomes NotGiven. For example, lower alone yields {lower,
  // NotGiven}.
  return core::LazyBounds{lower.value_or(core::LazyBound::not_given()),
                          upper.value_or(core::LazyBound::not_given())};
}

// The bool picks the fallback or the plain add at compile time. Both use the same bounds request
// and the Binary default, under the model's write lock.
template <bool Fallback>
Result<core::VarRef> add_variable(ModelHandles& h, std::string name, std::optional<core::Vtype> vtype,
                                  std::optional<core::LazyBound> lower, std::optional<core::LazyBound> upper) {
  const auto request = bounds_request(lower, upper);
  const core::Vtype kind = vtype.value_or(core::Vtype::Binary);
  return h.model.write([&](core::Model& m) {
    if constexpr (Fallback) {
      return m.environment_id.add_variable_with_fallback(std::move(name), kind, request);
    } else {
      return m.environment_id.add_variable(std::move(name), kind, request);
    }
  });
}

// The names of the cells in row-major order: the prefix, then the indices
// joined by the delimiter. MemoryError when the non-zero axis lengths
// multiply past what a signed 64-bit count holds, even beside an empty axis
// (no array of that shape can be made).
PyResult<std::vector<std::string>> cell_names(std::string_view prefix, const std::vector<std::uint64_t>& axes,
                                              std::string_view delimiter) {
  // `cells` is the product of the non-zero axis lengths. `empty` records whether any axis is zero.
  std::uint64_t cells = 1;
  bool empty = false;
  for (std::uint64_t n : axes) {
    // A zero axis is skipped rather than multiplied in, so the remaining axes still get the
    // overflow check.
    if (n == 0) {
      empty = true;
      continue;
    }
    // The limit is divided first so that the product itself never overflows. For example, axes
    // (2^32, 2^32) stop at the second axis, since 2^32 exceeds (2^63-1)/2^32.
    if (cells > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / n) {
      return no_memory_error();
    }
    cells *= n;
  }
  // Any zero axis means no cells and no names. An empty shape instead gives one cell, named by the
  // prefix alone.
  if (empty) return std::vector<std::string>();
  std::vector<std::string> names;
  names.reserve(cells);
  // `index` holds the current cell's coordinates and is stepped like an odometer.
  std::vector<std::uint64_t> index(axes.size(), 0);
  std::string name;
  for (std::uint64_t c = 0; c < cells; ++c) {
    name.assign(prefix);
    for (std::size_t k = 0; k < index.size(); ++k) {
      if (k > 0) name.append(delimiter);
      name.append(std::to_string(index[k]));
    }
    names.push_back(name);
    // The last axis moves fastest. For example, axes (2,2) with prefix x and delimiter "," give
    // x0,0 then x0,1, x1,0, x1,1. After the last cell every coordinate wraps back to zero.
    for (std::size_t k = index.size(); k-- > 0;) {
      if (++index[k] < axes[k]) break;
      index[k] = 0;
    }
  }
  return names;
}

// All cells are checked before any variable is added: a failing cell raises
// its own add's exception and adds nothing.
PyResult<PyRef> add_variables(ModelHandles& h, Str name, Shape shape, std::optional<core::Vtype> vtype,
                              std::optional<core::LazyBound> lower, std::optional<core::LazyBound> upper,
                              std::optional<bool> with_fallback, std::optional<std::string> delimiter) {
  // NumPy is needed for the returned object array, so it is checked before any variable is added.
  OV_TRY(require_numpy());
  OV_ASSIGN(auto names, cell_names(name.text, shape.axes, delimiter ? std::string_view(*delimiter) : ","));
  std::vector<core::VarRef> added;
  // A shape with no cells leaves the model untouched and returns an empty array of that shape.
  if (!names.empty()) {
    const auto request = bounds_request(lower, upper);
    // All names go to a single add_variables call under one write lock. Its error is raised with
    // nothing returned.
    auto vars = h.model.write([&](core::Model& m) {
      return m.environment_id.add_variables(names, vtype.value_or(core::Vtype::Binary), request,
                                            with_fallback.value_or(false));
    });
    if (!vars.ok()) return error_to_pyerr(std::move(vars).error());
    added = std::move(vars).value();
  }
  // The names are no longer needed once the variables exist, so they are cleared before the Python
  // objects are built.
  names.clear();
  std::vector<PyRef> items;
  items.reserve(added.size());
  for (core::VarRef& var : added) {
    // A failed conversion returns the set exception. The variables already added stay in the
    // model.
    PyObject* obj = ToPy<core::VarRef>::convert(std::move(var));
    if (obj == nullptr) return PyErr::fetch();
    items.push_back(PyRef::steal(obj));
  }
  // Items are handed over in row-major order, the same order as the names from cell_names.
  return new_object_array(shape.axes, std::move(items));
}

Status set_objective(ModelHandles& h, OpsOther expression, std::optional<core::Sense> sense) {
  // The operand is turned into an expression before the model's write lock is taken.
  OV_ASSIGN(core::Expression objective, objective_from(h.model, expression));
  // The sense changes only when it is given. The replaced objective is returned out of the lambda
  // into `old`, so it is destroyed only after the write call returns.
  core::Expression old = h.model.write([&](core::Model& m) {
    if (sense) m.sense = *sense;
    return std::exchange(m.objective, std::move(objective));
  });
  return {};
}

Status add_objective(ModelHandles& h, ExpressionObject expression) {
  // The expression is cloned before the write lock is taken, and only the clone is read under it.
  const core::Expression copy = expression.content.clone();
  return h.model.write([&](core::Model& m) { return m.objective.add_assign(copy); });
}

Status add_constraint(ModelHandles& h, SharedConstraint constraint, std::optional<std::string> name) {
  return h.model.write([&](core::Model& m) -> Status {
    // The constraint is copied under its own read lock while the model's write lock is held. The
    // collection takes the copy and the name, and a refusal from add is returned.
    core::Constraint copy = constraint.read([](const core::Constraint& c) { return c; });
    OV_TRY(m.constraints.add(std::move(copy), std::move(name)));
    return {};
  });
}

PyResult<std::vector<std::string>> add_constraints(ModelHandles& h, ConstraintsIn constraints,
                                                   std::optional<NameIn> name) {
  // Delegates to the shared collection path, with a view of this model. Its result is returned
  // unchanged.
  return add_constraints_to_collection(CollectionContent::view(h.model), std::move(constraints), name);
}

// add_variable and add_variable_with_fallback are the same template, chosen by its bool argument.
const Items<PyModel> kEditItems{
    M::method<"add_variable(name, vtype=None, lower=..., upper=...)", &add_variable<false>>(),
    M::method<"add_variable_with_fallback(name, vtype=None, lower=..., upper=...)", &add_variable<true>>(),
    M::method<"add_variables(name, shape, vtype=None, lower=..., upper=..., with_fallback=False, delimiter=None)",
              &add_variables>(),
    M::method<"set_objective(expression, sense=None)", &set_objective>(),
    M::method<"add_objective(expression)", &add_objective>(),
    M::method<"add_constraint(constraint, name=None)", &add_constraint>(),
    M::method<"add_constraints(constraints, name)", &add_constraints>(),
};

}  // namespace
}  // namespace ov::py
