// Texts of expressions, constraints and constraint collections: the forms
// that str() of these values and the left-hand side of every constraint
// text show ("3 x^2 y + x y - x - 1").
#pragma once

#include <string>

#include "core/constraint.hpp"
#include "core/expression.hpp"
#include "text/render_opts.hpp"

namespace ov::text {

// Highest degree first: higher-order, quadratic, linear terms, then the
// constant; "0" for an expression without non-zero terms and constant.
// Variables deleted from the environment print as "<deleted>".
std::string render_expression(const core::Expression& expression);
void append_expression(std::string& out, const core::Expression& expression);

// "{lhs} {comparator} {rhs}", a zero right-hand side of either sign as "0".
// Only Plain options are accepted; PySol is an internal fault.
std::string render_constraint(const core::Constraint& constraint, const RenderOpts& opts);
void append_constraint(std::string& out, const core::Constraint& constraint);

// "{}", "{name: constraint}", or one indented line per entry ending in ","
// between "{\n" and "\n}". Only Plain options are accepted.
std::string render_constraint_collection(const core::ConstraintCollection& collection,
                                         const RenderOpts& opts);
void append_constraint_collection(std::string& out, const core::ConstraintCollection& collection);

// Applies `from` -> `to` to every non-overlapping occurrence, left to right.
void append_replaced(std::string& out, std::string_view text, std::string_view from,
                     std::string_view to);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
// Replaces every maximal run of Unicode white space by one blank.
std::string collapse_white_space(std::string_view text);

}  // namespace ov::text
