// The terms of an expression as Python objects: the iterator that `items()`
// returns and the four term classes it yields (the constant, linear,
// quadratic and higher-order terms), which `filter` hands to its callback too.
//
// Promises:
//  - A term object never changes and refers to its variables' environment,
//    never to the expression; names are looked up when the text is asked for.
//  - The iterator walks a snapshot taken under one read lock: later changes
//    of the expression (or of a viewed model) do not reach it.
#pragma once

#include <cstddef>
#include <vector>

#include "core/environment.hpp"
#include "core/expression_items.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

struct NoPayload {};

struct QuadraticVars {
  core::VarRef var_a;  // the row: the smaller index, or the one of a square
  core::VarRef var_b;
};

struct PyConstant : Class<PyConstant, NoPayload> {
  static constexpr ClassInfo info{.name = "PyConstant", .subclassable = true, .registered = true};
};
struct PyLinear : Class<PyLinear, core::VarRef> {
  static constexpr ClassInfo info{.name = "PyLinear", .subclassable = true, .registered = true};
};
struct PyQuadratic : Class<PyQuadratic, QuadraticVars> {
  static constexpr ClassInfo info{.name = "PyQuadratic", .subclassable = true, .registered = true};
};
struct PyHigherOrder : Class<PyHigherOrder, std::vector<core::VarRef>> {
  static constexpr ClassInfo info{.name = "PyHigherOrder", .subclassable = true, .registered = true};
};

struct TermSnapshot {
  std::vector<core::TermItem> items;
  std::size_t position = 0;
};

struct PyExpressionIterator : Class<PyExpressionIterator, TermSnapshot> {
  static constexpr ClassInfo info{.name = "PyExpressionIterator", .registered = true};
};

// The term object of a term by its number of variables: none PyConstant, one
// PyLinear, two PyQuadratic (row first), more PyHigherOrder.
PyResult<PyRef> new_term_object(std::vector<core::VarRef> variables);

// The non-zero terms in walk order, the constant last (see expression_items.hpp).
std::vector<core::TermItem> collect_term_items(const core::Expression& e);

class ExprContent;

// `PyExpression.items()`: a new iterator over a snapshot of the designated
// expression, taken under its read lock.
New<PyExpressionIterator> expression_items(const ExprContent& self);

// A term becomes the tuple (term object, coefficient).
template <>
struct ToPy<core::TermItem> {
  static PyObject* convert(core::TermItem&& item);
};

}  // namespace ov::py
