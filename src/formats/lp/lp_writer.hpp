// The LP writer: a model as LP text that the LP reader reads back into an
// equal model.
//
// Layout: "\ Model {name}", "\ Problem name: {name}", an empty line, the
// sense, the objective on one line, "Subject To" with one line per
// constraint (" name: lhs op rhs", op "=", "<=" or ">="), "Bounds" with one
// line per integer or real variable of the environment (used or not, in
// creation order: " l <= x <= u", " x >= l", " -inf <= x <= u", " x free"),
// then the used binary and integer variables under "Binaries" and
// "Generals" (words packed by wrap_lp_pieces; a name alone on
// its line that would read as a header, such as "end", is written twice), and
// "End" with no final line feed. Numbers are util::number_text. Expression
// texts put the quadratic part first in brackets (doubled and closed by
// "] / 2" in the objective), then the linear terms, then the constant (of the
// objective only: a constant left on a constraint's lhs is subtracted from
// its right-hand side, which other readers would otherwise drop); every
// coefficient is written, also 1. Each variable of a constraint missing from the
// objective stands there with coefficient 0.
//
// A model holding an expression of another environment than its own is
// refused first, with DifferentEnvironments (Model::check_own_environment):
// its indices would be named through the model's environment.
//
// Then refused with Translation, first failure in the order of the text: a model
// name with a line break; a higher-order term; a term of an inverted binary
// variable; a NaN or infinite coefficient or constant, or an objective
// product's coefficient too large to be written doubled (beyond DBL_MAX / 2);
// a variable name with unbalanced parentheses or outside the variable-name
// rules (decoded environments may hold one); a constraint name with white
// space, line breaks included ("LP files cannot contain constraint names with
// white space: '{name}'", as the MPS writer says it), then one with ":", "\",
// "<", ">" or "="; a NaN right-hand side; a spin variable anywhere in the
// environment. A variable that no longer resolves gives VariableNotExisting.
//
// The caller holds the model's read lock; the environment's read lock is
// held while the text is made.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::formats {

Result<std::string> write_lp(const core::Model& model);

// Packs words into lines: a word joins the current line (after one blank)
// while the line's length plus the word's stays within 88 bytes, so a line
// holds up to 89 bytes, or one longer word alone; a first word longer than
// 88 bytes leaves an empty first line before it.
std::vector<std::string> wrap_lp_pieces(const std::vector<std::string_view>& words);

}  // namespace ov::formats
