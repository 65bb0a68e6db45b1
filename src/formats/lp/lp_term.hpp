// LP expression texts (an objective or a constraint's left-hand side): the
// tokenizer and the term parser.
//
// Tokens, read one Unicode scalar at a time:
//  - blanks (U+0020 only) are skipped; ( ) * + - ^ are operators; a "]" met
//    outside a bracket group is a closing parenthesis;
//  - "[" opens a group running to the next "]" (or the end), tokenized by
//    these rules and wrapped in parentheses; a group followed by "/ 2"
//    (white space allowed around "/", and the number there exactly "2") is
//    wrapped as (0.5 * ( ... )). Any other "/" is an unexpected character;
//  - numbers: a run of digits and points with at least one digit and at most
//    one point, then an exponent when "e" or "E", an optional sign and a
//    digit follow. No sign: "-" is an operator ("1e5" is 100000, "1ex" is 1
//    times the variable ex);
//  - names: an Alphabetic character, then alphanumerics (Alphabetic, or
//    general category Nd, Nl, No), "_", the punctuation of variable names
//    (. , ; { } " ' ‘ ’ @ # ! $ % & ?) and balanced parentheses ("x(1,2)" is
//    one name). A "(" still open where the name ends is cut back, so
//    "x(y + z)" is x times a group;
//  - any other character fails with "Unexpected character: {}".
// A ")" (or a "]" outside a group) that closes no "(" of its own text (the
// top level, or the group it stands in, read as if alone) is refused with
// "unmatched closing bracket in expression: {line}", `line` being the text
// the caller quotes for the expression; a "(" left open runs to the end.
//
// Parsing sums terms separated by signs; a term is the product of its
// factors (juxtaposed or joined by "*"): numbers, variables and
// parenthesised groups. A number may be raised to any number ("2 ^ 3"), a
// variable only to exactly 2; a caret anywhere else is refused. Signs in a
// row combine ("x - - y" is x + y). A text or parenthesised group that ends
// in "+", "-" or "*" is refused ("expression ends in an operator: {}";
// checked before the terms of that text or group). Products follow the core's product rules and set no degree
// limit, but what they multiply out is bounded by the text's length: past
// 1024 units of work per token (a product of parts of m and n terms of
// degrees d and e costs m * n * (d + e + 1)) the expression is refused
// ("products multiply out to too many terms for the length of the text"),
// and so are parentheses nested more than 200 deep. On a thread whose stack
// runs low first, a group is refused where too little is left to read it
// ("too little stack left on this thread to read parentheses nested
// deeper"), before that bound is met.
//
// Errors are Translation values, except a name that is not a variable of the
// environment (VariableNotExisting) and the core's own errors, passed on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "error/result.hpp"
#include "util/index_map.hpp"

namespace ov::formats {

enum class LpTokenKind : std::uint8_t { Number, Ident, Plus, Minus, Times, Caret, LParen, RParen };

// The names of LP texts, each held once and numbered in order of first
// appearance, so that a token carries a number rather than a string.
using LpNames = util::IndexSet<std::string>;

// The number of `name` in `names`, added when new.
std::uint32_t lp_name_number(LpNames& names, std::string_view name);

struct LpToken {
  LpTokenKind kind = LpTokenKind::Plus;
  std::uint32_t name = 0;  // Ident only: the name's number in its LpNames
  double number = 0.0;     // Number only

  static LpToken of_number(double n) { return {LpTokenKind::Number, 0, n}; }
  static LpToken of_ident(std::uint32_t name) { return {LpTokenKind::Ident, name, 0.0}; }
  static LpToken op(LpTokenKind k) { return {k, 0, 0.0}; }
  bool operator==(const LpToken&) const = default;
};

using LpTokens = std::vector<LpToken>;

// Appends the tokens of `text` to `out`, adding its names to `names`; on
// failure `out` and `names` may hold a part. `line` is quoted by the refusal
// of an unmatched closing bracket.
Status tokenize_lp_into(std::string_view text, LpTokens& out, LpNames& names, std::string_view line);

struct LpTokenized {
  LpTokens tokens;
  LpNames names;
};
// The tokens of `text`, quoted whole by the refusals that quote a line.
Result<LpTokenized> tokenize_lp(std::string_view text);

// The variables of the numbered names over `env`: given up front, or else
// looked up by name at first use (VariableNotExisting when there is none).
class LpVariables {
 public:
  LpVariables(const LpNames& names, const core::SharedEnvironment& env);
  // A variable given up front has no twin (an inverted counterpart), so its
  // product with any other variable is the plain pair, which the parser may
  // then collect without the product rules' lookups.
  void set(std::uint32_t name, std::uint32_t index) {
    indices_[name] = index;
    twin_free_[name] = 1;
  }
  Result<std::uint32_t> index_of(std::uint32_t name);
  bool twin_free(std::uint32_t name) const { return twin_free_[name] != 0; }
  const core::SharedEnvironment& env() const { return *env_; }

 private:
  const LpNames* names_;
  const core::SharedEnvironment* env_;
  std::vector<std::uint32_t> indices_;
  std::vector<std::uint8_t> twin_free_;
};

// The expression of the tokens; the environment is only read.
Result<core::Expression> parse_lp_term(std::span<const LpToken> tokens, LpVariables& variables);
Result<core::Expression> parse_lp_term(const LpTokenized& tokenized,
                                       const core::SharedEnvironment& env);

}  // namespace ov::formats
