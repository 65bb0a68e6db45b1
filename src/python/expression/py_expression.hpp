// PyExpression: the Python handle of an expression. An object designates one
// value for its whole life: an expression of its own (shared with other
// objects that were handed the same value), or the objective of a model (a
// live view: every operation reads or changes the model's objective as it is
// at that moment, under the model's lock).
//
// Promises:
//  - The content never changes: in-place operators change the designated
//    value, never which value an object designates; a view stays a view.
//  - Reads take the designated value's read lock, changes its write lock, for
//    one core call; no lock is held while Python code runs (converters run
//    before any lock), and one thread never locks one value twice (operands
//    that may designate the same value are compared with `same_value` first,
//    or copied before the other is locked).
//  - Results of operators and methods are new standalone values with one
//    holder; only a model hands out views.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/model.hpp"
#include "error/result.hpp"
#include "python/bind/bind.hpp"
#include "python/utilities/shared_value.hpp"

namespace ov::py {

using SharedExpression = Shared<core::Expression>;
using SharedModel = Shared<core::Model>;

// What a PyExpression designates.
class ExprContent {
 public:
  enum class Tag : std::uintptr_t { Expr = 0, Model = 1 };

  explicit ExprContent(SharedExpression expr) : value_(std::in_place_index<0>, std::move(expr)) {}
  // A new shared value holding `expr`.
  static ExprContent of(core::Expression&& expr) { return ExprContent(SharedExpression(std::move(expr))); }
  // A live view of the model's objective.
  static ExprContent view(SharedModel model) { return ExprContent(std::move(model)); }

  Tag tag() const { return value_.index() == 0 ? Tag::Expr : Tag::Model; }
  bool is_view() const { return tag() == Tag::Model; }
  // The shared expression, or null for a view.
  const SharedExpression* expression() const { return std::get_if<0>(&value_); }
  // The model, or null for an expression of its own.
  const SharedModel* model() const { return std::get_if<1>(&value_); }

  // Runs f(const core::Expression&) on the designated expression under the
  // designated value's read lock (the model's lock for a view).
  template <class F>
  decltype(auto) read(F&& f) const {
    if (const SharedExpression* e = expression()) return e->read(std::forward<F>(f));
    return std::get<1>(value_).read(
        [&](const core::Model& m) -> decltype(auto) { return std::forward<F>(f)(m.objective); });
  }
  // Runs f(core::Expression&) under the designated value's write lock.
  template <class F>
  decltype(auto) write(F&& f) const {
    if (const SharedExpression* e = expression()) return e->write(std::forward<F>(f));
    return std::get<1>(value_).write(
        [&](core::Model& m) -> decltype(auto) { return std::forward<F>(f)(m.objective); });
  }

  // A copy of the designated expression (every stored term, zeros included),
  // taken under the read lock.
  core::Expression clone() const {
    return read([](const core::Expression& e) { return e.clone(); });
  }
  // The designated expression's environment, read under the read lock.
  core::SharedEnvironment environment() const {
    return read([](const core::Expression& e) { return e.envidx; });
  }
  // Both designate one value (one lock): never lock both.
  bool same_value(const ExprContent& o) const {
    if (value_.index() != o.value_.index()) return false;
    if (const SharedExpression* e = expression()) return e->same_as(*o.expression());
    return model()->same_as(*o.model());
  }
  // This handle is the only holder of an expression of its own, so its owner
  // may change the value where it stands without anyone seeing it.
  bool sole_holder() const {
    const SharedExpression* e = expression();
    return e != nullptr && e->use_count() == 1;
  }

 private:
  explicit ExprContent(SharedModel model) : value_(std::in_place_index<1>, std::move(model)) {}

  std::variant<SharedExpression, SharedModel> value_;
};

struct PyExpression : Class<PyExpression, ExprContent> {
  static constexpr ClassInfo info{.name = "PyExpression",
                                  .doc = "PyExpression(env=None)\n--\n\nPython-visible expression wrapper.",
                                  .subclassable = true,
                                  .registered = true};
};

// A new PyExpression (of exactly that class) designating `content`; MemoryError
// when the object cannot be allocated.
PyResult<PyRef> new_py_expression(ExprContent content);

// An expression argument: a PyExpression that admits a shared borrow (or the
// one in an object's `_expr`, one level only) gives a new handle to its
// content, never a copy; TypeError "Expected (Py)Expression" otherwise.
template <>
struct FromPy<ExprContent> {
  static PyResult<ExprContent> convert(PyObject* obj);
  // The same, reading `_expr` through `read` (converter_attribute_once).
  static PyResult<ExprContent> convert(PyObject* obj, std::optional<PyRef>& read);
};

// Results: a content becomes a new PyExpression designating it; an expression
// becomes a new PyExpression holding it as a new shared value.
template <>
struct ToPy<ExprContent> {
  static PyObject* convert(ExprContent&& content);
};
template <>
struct ToPy<core::Expression> {
  static PyObject* convert(core::Expression&& expr) {
    return ToPy<ExprContent>::convert(ExprContent::of(std::move(expr)));
  }
};

// One operand of arithmetic and of constraint building, tried in this order:
// an expression argument, a variable argument, a number (the interpreter's
// float conversion; a bool is 1.0 or 0.0).
struct OpsOther {
  std::variant<ExprContent, core::VarRef, double> value;
};

// An object's `_expr` and `_v` as far as they have been read (see
// converter_attribute_once).
struct ConverterReads {
  std::optional<PyRef> expr;
  std::optional<PyRef> var;
};

// The conversion of an operand; when all three forms fail, the TypeError
// "failed to extract enum OpsOther ('Expr | Var | Num')" listing each form's
// failure.
template <>
struct FromPy<OpsOther> {
  static PyResult<OpsOther> convert(PyObject* obj);
  // The same, with `_expr` and `_v` read through `reads`: a caller that reads
  // them too reads each once per operation (an `_expr` may itself sum such
  // objects, so every extra read multiplies with the depth).
  static PyResult<OpsOther> convert(PyObject* obj, ConverterReads& reads);
};

}  // namespace ov::py
