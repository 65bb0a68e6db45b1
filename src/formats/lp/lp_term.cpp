#include "formats/lp/lp_term.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <unicode/uchar.h>

#include "util/float_text.hpp"
#include "util/number_reader.hpp"
#include "util/plain_text.hpp"
#include "util/stack_room.hpp"
#include "util/utf8.hpp"

namespace ov::formats {

namespace {

using core::Expression;
using core::SharedEnvironment;
using core::VarRef;

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool is_alphabetic(char32_t c) {
  return c < 0x80 ? is_ascii_letter(c) : u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0;
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_digit(c);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = static_cast<UCharCategory>(u_charType(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

// Characters a name continues over besides alphanumerics and parentheses:
// the punctuation that variable names may hold.
bool is_name_punctuation(char32_t c) {
  switch (c) {
    case U'_': case U'.': case U',': case U';': case U'{': case U'}': case U'"': case U'\'':
    case U'\u2018': case U'\u2019': case U'@': case U'#': case U'!': case U'$': case U'%':
    case U'&': case U'?':
      return true;
    default:
      return false;
  }
}

struct Scalar {
  char32_t c;
  std::size_t length;
};

Scalar scalar_at(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return {b, 1};
  const util::Utf8Step step = util::decode_utf8(text, i);
  return {step.scalar, step.length};
}

// The extent of a number starting at i: the run of digits and points, then
// an exponent when one follows. `points` and `digits` describe the run.
struct NumberExtent {
  std::size_t end;
  std::size_t run_end;
  int points;
  int digits;
};

NumberExtent number_extent(std::string_view text, std::size_t i) {
  NumberExtent x{i, i, 0, 0};
  std::size_t j = i;
  for (; j < text.size() && (is_digit(text[j]) || text[j] == '.'); ++j)
    text[j] == '.' ? ++x.points : ++x.digits;
  x.run_end = j;
  if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (k < text.size() && is_digit(text[k])) {
      while (k < text.size() && is_digit(text[k])) ++k;
      j = k;
    }
  }
  x.end = j;
  return x;
}

std::size_t skip_whitespace(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const std::size_t n = util::whitespace_at(text, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

// Names within runs of name characters and parentheses. Each run's
// parentheses are matched once, so that the names starting inside one run
// ("x(x(x(...", cut back at every unclosed "(") take linear time in all.
class NameRuns {
 public:
  // Where the name starting at i ends: after its balanced groups, before a
  // ")" that closes nothing or a "(" that never closes.
  std::size_t name_end(std::string_view text, std::size_t i) {
    if (i >= run_end_) match_run(text, i);
    std::size_t j = i;
    while (j < run_end_) {
      const Scalar s = scalar_at(text, j);
      if (s.c == U')') return j;
      if (s.c == U'(') {
        const std::size_t close = match_[j - run_begin_];
        if (close == kUnclosed) return j;
        j = close + 1;
      } else {
        j += s.length;
      }
    }
    return j;
  }

 private:
  static constexpr std::size_t kUnclosed = static_cast<std::size_t>(-1);

  // The table of matches is only filled for a run holding a "(": most names
  // hold none, and only a "(" is ever looked up.
  void match_run(std::string_view text, std::size_t begin) {
    run_begin_ = begin;
    bool has_open = false;
    std::size_t j = begin;
    while (j < text.size()) {
      const Scalar s = scalar_at(text, j);
      if (s.c == U'(') {
        has_open = true;
      } else if (s.c != U')' && !is_alphanumeric(s.c) && !is_name_punctuation(s.c)) {
        break;
      }
      j += s.length;
    }
    run_end_ = j;
    if (!has_open) return;
    match_.assign(run_end_ - begin, kUnclosed);
    open_.clear();
    for (std::size_t k = begin; k < run_end_; ++k) {
      // Both parentheses are ASCII, which no byte of a longer scalar is.
      if (text[k] == '(') {
        open_.push_back(k);
      } else if (text[k] == ')' && !open_.empty()) {
        match_[open_.back() - begin] = k;
        open_.pop_back();
      }
    }
  }

  std::size_t run_begin_ = 0;
  std::size_t run_end_ = 0;
  std::vector<std::size_t> match_;  // by offset in the run: the ")" closing a "("
  std::vector<std::size_t> open_;
};

Status unexpected(std::string_view text, std::size_t i) {
  std::string message = "Unexpected character: ";
  util::append_utf8(message, scalar_at(text, i).c);
  return CoreError(ErrorKind::Translation, std::move(message));
}

Status unmatched_closing_bracket(std::string_view line) {
  std::string message = "unmatched closing bracket in expression: ";
  message += line;
  return CoreError(ErrorKind::Translation, std::move(message));
}

}  // namespace

Status tokenize_lp_into(std::string_view text, LpTokens& out, LpNames& names, std::string_view line) {
  NameRuns runs;
  // A "[" group runs to the first "]" after it, so a "[" inside a group finds
  // none before the group's end and runs to that same end: groups within a
  // group all close where it does. One pass keeps that end and the ")" owed
  // there, rather than recursing once per "[" (a run of them would take stack
  // as deep as the text is long; the parser's depth limit comes later). No
  // number, name or blank runs over a "]", so a group read in place reads as
  // its text alone would.
  std::size_t end = text.size();  // where the open group ends, else the text's end
  std::size_t resume = 0;         // where the text goes on after the open group
  std::size_t owed = 0;           // ")" owed at `end`; 0 outside any group
  // "(" still open in the text being read: the top level, or the innermost
  // group (a group's text is read as if alone). A closing bracket with none
  // open closes nothing, and "2 a)b" would read as the product 2 a b.
  std::size_t open = 0;
  std::size_t open_outside = 0;  // the top level's, while a group is read
  std::size_t i = 0;
  for (;;) {
    if (i >= end) {
      if (owed == 0) break;
      open = open_outside;
      out.insert(out.end(), owed, LpToken::op(LpTokenKind::RParen));
      owed = 0;
      i = resume;
      end = text.size();
      continue;
    }
    const char b = text[i];
    switch (b) {
      case ' ': ++i; continue;
      case '(':
        out.push_back(LpToken::op(LpTokenKind::LParen));
        ++open;
        ++i;
        continue;
      case ')':
      case ']':
        if (open == 0) return unmatched_closing_bracket(line);
        --open;
        out.push_back(LpToken::op(LpTokenKind::RParen));
        ++i;
        continue;
      case '*': out.push_back(LpToken::op(LpTokenKind::Times)); ++i; continue;
      case '+': out.push_back(LpToken::op(LpTokenKind::Plus)); ++i; continue;
      case '-': out.push_back(LpToken::op(LpTokenKind::Minus)); ++i; continue;
      case '^': out.push_back(LpToken::op(LpTokenKind::Caret)); ++i; continue;
      default: break;
    }
    if (b == '[') {
      out.push_back(LpToken::op(LpTokenKind::LParen));
      ++i;
      if (owed > 0) {
        ++owed;
        open = 0;
        continue;
      }
      open_outside = open;
      open = 0;
      const std::size_t close = text.find(']', i);
      end = close == std::string_view::npos ? text.size() : close;
      resume = close == std::string_view::npos ? text.size() : close + 1;
      bool halved = false;
      if (close != std::string_view::npos) {
        std::size_t k = skip_whitespace(text, close + 1);
        if (k < text.size() && text[k] == '/') {
          k = skip_whitespace(text, k + 1);
          // Only the number 2 itself halves: "/ 20" or "/ 2.5" is no halving
          // and leaves the "/" to fail.
          if (k < text.size() && text[k] == '2' && number_extent(text, k).end == k + 1) {
            halved = true;
            resume = k + 1;
          }
        }
      }
      if (halved) {
        out.push_back(LpToken::of_number(0.5));
        out.push_back(LpToken::op(LpTokenKind::Times));
        out.push_back(LpToken::op(LpTokenKind::LParen));
      }
      owed = halved ? 2 : 1;
      continue;
    }
    if (is_digit(b) || b == '.') {
      const NumberExtent x = number_extent(text, i);
      if (x.points > 1 || x.digits == 0)
        return CoreError(ErrorKind::Translation,
                         "Invalid number: " + std::string(text.substr(i, x.run_end - i)));
      out.push_back(LpToken::of_number(util::decimal_value(text.substr(i, x.end - i))));
      i = x.end;
      continue;
    }
    const Scalar s = scalar_at(text, i);
    if (!is_alphabetic(s.c)) return unexpected(text, i);
    const std::size_t name_end = runs.name_end(text, i);
    out.push_back(LpToken::of_ident(lp_name_number(names, text.substr(i, name_end - i))));
    i = name_end;
  }
  return {};
}

std::uint32_t lp_name_number(LpNames& names, std::string_view name) {
  // One hash for a name seen before, the common case.
  if (const auto it = names.find(name); it != names.end())
    return static_cast<std::uint32_t>(it - names.begin());
  names.insert(std::string(name));
  return static_cast<std::uint32_t>(names.size() - 1);
}

Result<LpTokenized> tokenize_lp(std::string_view text) {
  LpTokenized out;
  OV_TRY(tokenize_lp_into(text, out.tokens, out.names, text));
  return out;
}

namespace {
constexpr std::uint32_t kUnresolved = static_cast<std::uint32_t>(-1);
}  // namespace

LpVariables::LpVariables(const LpNames& names, const SharedEnvironment& env)
    : names_(&names), env_(&env), indices_(names.size(), kUnresolved), twin_free_(names.size(), 0) {}

Result<std::uint32_t> LpVariables::index_of(std::uint32_t name) {
  std::uint32_t& index = indices_[name];
  if (index == kUnresolved) {
    OV_ASSIGN(const VarRef v, env_->get_variable(*names_->nth(name)));
    index = v.index();
  }
  return index;
}

namespace {

constexpr std::string_view kCaretNeedsNumber = "expected a number after the caret (^) symbol";

// Products multiply out: a dozen groups of a dozen variables is over a million
// terms from 800 bytes. The work of one expression is bounded by its length:
// a product of parts of m and n terms of degrees d and e costs
// m * n * (d + e + 1), scaling or adding a multiplied-out part one per term.
constexpr std::uint64_t kProductWorkPerToken = 1024;
// Groups nest at most this deep, which bounds the recursion of the parser
// and the rescanning of the tokens of nested groups.
constexpr std::size_t kMaxGroupDepth = 200;

// The terms a product with `e` multiplies out, its constant counted as one.
std::uint64_t expanded_terms(const Expression& e) {
  std::uint64_t n = 1 + e.linear.size();
  if (e.quadratic) {
    for (const core::TwoVarTerm& row : e.quadratic->rows()) n += row.neighborhood.entries().size();
  }
  if (e.higher_order) n += e.higher_order->size();
  return n;
}

// The product work an expression may still do.
class ProductBudget {
 public:
  explicit ProductBudget(std::size_t tokens) : left_(kProductWorkPerToken * (tokens + 1)) {}
  Status spend(std::uint64_t m, std::uint64_t n, std::uint64_t weight = 1) {
    if (m > left_ / n || m * n > left_ / weight) {
      return CoreError(ErrorKind::Translation,
                       "products multiply out to too many terms for the length of the text");
    }
    left_ -= m * n * weight;
    return {};
  }

 private:
  std::uint64_t left_;
};

// The plain pair terms (c x y of two different twin-free variables) of one
// sum, in the order they came. Added one by one, they would reach a long
// quadratic row out of index order (names are numbered in byte order, x10
// before x2) and make the row re-sort at every addition; collected, they are
// sorted once and added in row and column order. Per pair they keep their
// order, so the sums are the same bits.
class PairBatch {
 public:
  void add(std::uint32_t a, std::uint32_t b, double c) {
    pairs_.push_back({std::min(a, b), std::max(a, b), c});
  }
  // Adds the collected pairs into `sum` (c + entry, as Neighborhood::add).
  void flush(Expression& sum) {
    if (pairs_.empty()) return;
    std::stable_sort(pairs_.begin(), pairs_.end(), [](const Pair& x, const Pair& y) {
      return x.row != y.row ? x.row < y.row : x.column < y.column;
    });
    if (!sum.quadratic) sum.quadratic.emplace();
    for (const Pair& p : pairs_) {
      double& entry = sum.quadratic->entry(p.row, p.column);
      entry = p.coefficient + entry;
    }
    pairs_.clear();
  }

 private:
  struct Pair {
    std::uint32_t row;
    std::uint32_t column;
    double coefficient;
  };
  std::vector<Pair> pairs_;
};

// One term under construction. A term of numbers and at most one variable,
// or two different twin-free variables (nearly every term of a real file), is
// kept as a coefficient and its indices; anything else becomes an Expression
// built by the core's operations. The short form only takes finite, non-zero
// factors and spends the budget the long form would, so both forms give the
// same bits and the same refusals.
class Term {
 public:
  Term(const SharedEnvironment& env, ProductBudget& budget) : env_(&env), budget_(&budget) {}

  void start(double sign) {
    coefficient_ = sign;
    variables_ = 0;
    general_.reset();
    fresh_ = true;
  }
  bool fresh() const { return fresh_; }
  // A sign before the first factor combines with the term's sign.
  void flip() { coefficient_ = -coefficient_; }

  Status scale(double n) {
    fresh_ = false;
    // A pair whose coefficient underflows here would leave a stored zero in
    // the long form: that one takes the long form.
    if (!general_ && std::isfinite(n) && n != 0.0 &&
        !(variables_ == 2 && coefficient_ != 0.0 && coefficient_ * n == 0.0)) {
      if (variables_ == 2) OV_TRY(budget_->spend(coefficient_ != 0.0 ? 2 : 1, 1));
      coefficient_ *= n;
      return {};
    }
    OV_TRY(materialize());
    OV_TRY(budget_->spend(expanded_terms(*general_), 1));
    general_->mul_assign_f64(n);
    return {};
  }

  Status multiply_variable(std::uint32_t index, bool twin_free) {
    fresh_ = false;
    if (!general_ && variables_ == 0) {
      variables_ = 1;
      first_ = index;
      first_twin_free_ = twin_free;
      return {};
    }
    if (!general_ && variables_ == 1 && twin_free && first_twin_free_ && index != first_) {
      // What the long form spends on c x before multiplying by y.
      const bool nonzero = coefficient_ != 0.0;
      OV_TRY(budget_->spend(nonzero ? 2 : 1, 1, nonzero ? 3 : 2));
      variables_ = 2;
      second_ = index;
      return {};
    }
    OV_TRY(materialize());
    OV_TRY(budget_->spend(expanded_terms(*general_), 1, general_->degree() + 2));
    return general_->mul_var(VarRef(*env_, index));
  }

  Status multiply(const Expression& factor) {
    fresh_ = false;
    OV_TRY(materialize());
    OV_TRY(budget_->spend(expanded_terms(*general_), expanded_terms(factor),
                          general_->degree() + factor.degree() + 1));
    return general_->mul_assign(factor);
  }

  Status add_into(Expression& sum, PairBatch& pairs) const {
    if (general_) {
      OV_TRY(budget_->spend(expanded_terms(*general_), 1));
      // Quadratic terms of the sum change in the order they came.
      if (general_->quadratic) pairs.flush(sum);
      return sum.add_assign(*general_);
    }
    switch (variables_) {
      case 0: sum.offset += coefficient_; break;
      case 1: sum.linear.add(first_, coefficient_); break;
      default:
        // A zero product (an underflow) leaves no term, as c x y would.
        OV_TRY(budget_->spend(coefficient_ != 0.0 ? 2 : 1, 1));
        if (coefficient_ != 0.0) pairs.add(first_, second_, coefficient_);
        break;
    }
    return {};
  }

 private:
  Status materialize() {
    if (general_) return {};
    general_.emplace(*env_, coefficient_);
    if (variables_ >= 1) OV_TRY(general_->mul_var(VarRef(*env_, first_)));
    // The budget of the second variable was spent when it came.
    if (variables_ == 2) OV_TRY(general_->mul_var(VarRef(*env_, second_)));
    return {};
  }

  const SharedEnvironment* env_;
  ProductBudget* budget_;
  double coefficient_ = 1.0;
  int variables_ = 0;
  bool first_twin_free_ = false;
  bool fresh_ = true;
  std::uint32_t first_ = 0;
  std::uint32_t second_ = 0;
  std::optional<Expression> general_;
};

Result<Expression> parse_range(const LpToken* tokens, std::size_t begin, std::size_t end,
                               LpVariables& variables, ProductBudget& budget,
                               std::size_t nesting) {
  const SharedEnvironment& env = variables.env();
  if (nesting > kMaxGroupDepth) {
    return CoreError(ErrorKind::Translation,
                     "parentheses nested more than " + std::to_string(kMaxGroupDepth) + " deep");
  }
  // A group takes a frame of its own: on a small thread stack the room runs
  // out before the depth bound is met.
  if (!util::stack_has_room_to_nest()) {
    return CoreError(ErrorKind::Translation, "too little stack left on this thread to read parentheses nested deeper");
  }
  // "x +" would read as x: the rest of a truncated text must not go missing
  // silently. Checked first, so it wins over what the terms would report.
  if (end > begin) {
    switch (tokens[end - 1].kind) {
      case LpTokenKind::Plus:
        return CoreError(ErrorKind::Translation, "expression ends in an operator: +");
      case LpTokenKind::Minus:
        return CoreError(ErrorKind::Translation, "expression ends in an operator: -");
      case LpTokenKind::Times:
        return CoreError(ErrorKind::Translation, "expression ends in an operator: *");
      default: break;
    }
  }
  Expression sum(env);
  PairBatch pairs;
  Term term(env, budget);
  term.start(1.0);
  std::size_t i = begin;
  while (i < end) {
    const LpToken& t = tokens[i];
    switch (t.kind) {
      case LpTokenKind::Plus:
      case LpTokenKind::Minus: {
        const double sign = t.kind == LpTokenKind::Plus ? 1.0 : -1.0;
        if (term.fresh()) {
          if (sign < 0) term.flip();
        } else {
          OV_TRY(term.add_into(sum, pairs));
          term.start(sign);
        }
        ++i;
        break;
      }
      case LpTokenKind::Number: {
        if (i + 1 < end && tokens[i + 1].kind == LpTokenKind::Caret) {
          if (i + 2 >= end || tokens[i + 2].kind != LpTokenKind::Number)
            return CoreError(ErrorKind::Translation, std::string(kCaretNeedsNumber));
          OV_TRY(term.scale(std::pow(t.number, tokens[i + 2].number)));
          i += 3;
        } else {
          OV_TRY(term.scale(t.number));
          ++i;
        }
        break;
      }
      case LpTokenKind::Ident: {
        OV_ASSIGN(const std::uint32_t index, variables.index_of(t.name));
        if (i + 1 < end && tokens[i + 1].kind == LpTokenKind::Caret) {
          if (i + 2 >= end || tokens[i + 2].kind != LpTokenKind::Number)
            return CoreError(ErrorKind::Translation, std::string(kCaretNeedsNumber));
          const double power = tokens[i + 2].number;
          if (power != 2.0) {
            std::string message = "LP files do not support powering a variable with a power != 2.0, is '";
            util::append_number_text(message, power);
            message += "' a number after the caret (^) symbol";
            return CoreError(ErrorKind::Translation, std::move(message));
          }
          OV_ASSIGN(const Expression square, core::varref::pow(VarRef(env, index), 2));
          OV_TRY(term.multiply(square));
          i += 3;
        } else {
          OV_TRY(term.multiply_variable(index, variables.twin_free(t.name)));
          ++i;
        }
        break;
      }
      case LpTokenKind::LParen: {
        std::size_t depth = 1;
        std::size_t j = i + 1;
        for (; j < end; ++j) {
          if (tokens[j].kind == LpTokenKind::LParen) ++depth;
          if (tokens[j].kind == LpTokenKind::RParen && --depth == 0) break;
        }
        OV_ASSIGN(const Expression group, parse_range(tokens, i + 1, j, variables, budget, nesting + 1));
        OV_TRY(term.multiply(group));
        i = j < end ? j + 1 : end;
        break;
      }
      case LpTokenKind::Caret:
        // "(x + y) ^ 2" or "+ ^ 2": refused rather than read as a factor 2.
        return CoreError(ErrorKind::Translation, "a caret (^) symbol must follow a number or a variable");
      case LpTokenKind::Times:
      case LpTokenKind::RParen:
        ++i;
        break;
    }
  }
  if (!term.fresh()) OV_TRY(term.add_into(sum, pairs));
  pairs.flush(sum);
  return sum;
}

}  // namespace

Result<Expression> parse_lp_term(std::span<const LpToken> tokens, LpVariables& variables) {
  ProductBudget budget(tokens.size());
  return parse_range(tokens.data(), 0, tokens.size(), variables, budget, 0);
}

Result<Expression> parse_lp_term(const LpTokenized& tokenized, const SharedEnvironment& env) {
  LpVariables variables(tokenized.names, env);
  return parse_lp_term(tokenized.tokens, variables);
}

}  // namespace ov::formats
