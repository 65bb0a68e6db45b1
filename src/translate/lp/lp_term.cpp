/*
 * Turns LP-format expression text into tokens and tokens into core Expressions. tokenize_lp_into
 * scans the text byte by byte. It rewrites bracket groups as parenthesized token runs, with a 0.5
 * factor for "[...] / 2", and emits numbers and names as tokens. parse_range then folds the tokens
 * into signed terms and sums them. Each term stays a plain coefficient and at most one variable
 * until a factor forces a full Expression.
 */
#include "translate/lp/lp_term.hpp"

#include <cmath>
#include <optional>

#include <unicode/uchar.h>

#include "text/unicode_text.hpp"
#include "util/float_text.hpp"
#include "util/number_reader.hpp"
#include "util/utf8.hpp"

namespace ov::translate {

namespace {

using core::Expression;
using core::SharedEnvironment;
using core::VarRef;

// Every tokenizer and parser failure in this file carries the Translation kind.
CoreError translation(std::string text) {
  return CoreError(ErrorKind::Translation, std::move(text));
}

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Below 0x80 only ASCII letters count, so a digit or '_' can never start a name. ICU is consulted
// only for other characters.
bool is_alphabetic(char32_t c) {
  return c < 0x80 ? is_ascii_letter(c) : u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0;
}

// Outside ASCII, a name continues over alphabetic characters and the decimal-digit, letter-number
// and other-number categories.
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

// An ASCII byte is taken as a one-byte scalar without decoding. Any other byte goes through
// decode_utf8, which gives the scalar and its length in bytes.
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

// For example, "1.5e-3x" gives run_end 3 (points 1, digits 2) and end 6. For "2e" or "2e+", no
// exponent digit follows, so end stays at run_end and the 'e' is later read as the start of a
// name.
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

// text::whitespace_at gives the byte length of the whitespace at i; 0 ends the skip.
std::size_t skip_whitespace(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const std::size_t n = text::whitespace_at(text, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

// The end of the name starting at i (an Alphabetic character).
std::size_t name_end(std::string_view text, std::size_t i) {
  std::size_t depth = 0;
  std::size_t first_open = 0;
  std::size_t j = i;
  while (j < text.size()) {
    const Scalar s = scalar_at(text, j);
    if (s.c == U'(') {
      if (depth++ == 0) first_open = j;
    } else if (s.c == U')') {
      if (depth == 0) break;
      --depth;
    } else if (!is_alphanumeric(s.c) && !is_name_punctuation(s.c)) {
      break;
    }
    j += s.length;
  }
  return depth > 0 ? first_open : j;
}

// The message shows the whole character at i, decoded from UTF-8, not just its first byte.
Status unexpected(std::string_view text, std::size_t i) {
  std::string message = "Unexpected character: ";
  util::append_utf8(message, scalar_at(text, i).c);
  return translation(std::move(message));
}

}  // namespace

// Tokens are appended to out, and on failure the ones already pushed stay there. Only the ASCII
// space is skipped in this loop; any character that is not an operator, digit, point or alphabetic
// fails as unexpected.
Status tokenize_lp_into(std::string_view text, LpTokens& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char b = text[i];
    switch (b) {
      case ' ': ++i; continue;
      case '(': out.push_back(LpToken::op(LpTokenKind::LParen)); ++i; continue;
      case ')':
      // A ']' outside a bracket group reads as a closing parenthesis.
      case ']': out.push_back(LpToken::op(LpTokenKind::RParen)); ++i; continue;
      case '*': out.push_back(LpToken::op(LpTokenKind::Times)); ++i; continue;
      case '+': out.push_back(LpToken::op(LpTokenKind::Plus)); ++i; continue;
      case '-': out.push_back(LpToken::op(LpTokenKind::Minus)); ++i; continue;
      case '^': out.push_back(LpToken::op(LpTokenKind::Caret)); ++i; continue;
      default: break;
    }
    // The first ']' after '[' closes the group, so brackets do not nest; without a ']', the group
    // runs to the end of the text. For example, "[x^2 + y] / 2" becomes "( 0.5 * ( x ^ 2 + y ) )".
    if (b == '[') {
      const std::size_t close = text.find(']', i + 1);
      const std::size_t group_end = close == std::string_view::npos ? text.size() : close;
      std::size_t resume = close == std::string_view::npos ? text.size() : close + 1;
      bool halved = false;
      if (close != std::string_view::npos) {
        // Whitespace may stand between ']' and '/' and between '/' and the 2.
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
      out.push_back(LpToken::op(LpTokenKind::LParen));
      if (halved) {
        out.push_back(LpToken::of_number(0.5));
        out.push_back(LpToken::op(LpTokenKind::Times));
        out.push_back(LpToken::op(LpTokenKind::LParen));
      }
      // The group's inside is tokenized on its own, and its failures end the whole tokenization.
      OV_TRY(tokenize_lp_into(text.substr(i + 1, group_end - i - 1), out));
      out.push_back(LpToken::op(LpTokenKind::RParen));
      if (halved) out.push_back(LpToken::op(LpTokenKind::RParen));
      i = resume;
      continue;
    }
    // ".5" is accepted (one digit), while "." (no digits) and "1.2.3" (two points) fail. The
    // message shows the run without any exponent, and the value is read from the full extent
    // including the exponent.
    if (is_digit(b) || b == '.') {
      const NumberExtent x = number_extent(text, i);
      if (x.points > 1 || x.digits == 0)
        return translation("Invalid number: " + std::string(text.substr(i, x.run_end - i)));
      out.push_back(LpToken::of_number(util::decimal_value(text.substr(i, x.end - i))));
      i = x.end;
      continue;
    }
    const Scalar s = scalar_at(text, i);
    if (!is_alphabetic(s.c)) return unexpected(text, i);
    const std::size_t end = name_end(text, i);
    out.push_back(LpToken::of_ident(text.substr(i, end - i)));
    i = end;
  }
  return {};
}

// The tokens exist only on success; a failure drops the partial list.
Result<LpTokens> tokenize_lp(std::string_view text) {
  LpTokens tokens;
  OV_TRY(tokenize_lp_into(text, tokens));
  return tokens;
}

namespace {

// Both caret checks, after a number and after a variable, report this text.
constexpr std::string_view kCaretNeedsNumber = "expected a number after the caret (^) symbol";

// One term under construction. A term of numbers and at most one variable
// (nearly every term of a real file) is kept as a coefficient and an index;
// anything else becomes an Expression built by the core's operations. The
// short form only takes finite, non-zero factors, so both forms give the
// same bits.
class Term {
 public:
  explicit Term(const SharedEnvironment& env) : env_(&env) {}

  // sign is +1 or -1 from the operator that opened the term. fresh_ stays true until a factor
  // arrives, so further signs flip this coefficient instead of closing the term.
  void start(double sign) {
    coefficient_ = sign;
    has_variable_ = false;
    general_.reset();
    fresh_ = true;
  }
  bool fresh() const { return fresh_; }
  // A sign before the first factor combines with the term's sign.
  void flip() { coefficient_ = -coefficient_; }

  Status scale(double n) {
    fresh_ = false;
    // Once the term is an Expression, every later factor goes through it, finite or not.
    if (!general_ && std::isfinite(n) && n != 0.0) {
      coefficient_ *= n;
      return {};
    }
    OV_TRY(materialize());
    general_->mul_assign_f64(n);
    return {};
  }

  Status multiply_variable(const VarRef& v) {
    fresh_ = false;
    // A second variable, as in "x y", first turns the coefficient and x into an Expression and
    // then multiplies that by y.
    if (!general_ && !has_variable_) {
      has_variable_ = true;
      variable_ = v.index();
      return {};
    }
    OV_TRY(materialize());
    return general_->mul_var(v);
  }

  // Groups and squares always move the term to the Expression form.
  Status multiply(const Expression& factor) {
    fresh_ = false;
    OV_TRY(materialize());
    return general_->mul_assign(factor);
  }

  // In short form, a term with a variable adds coefficient times that variable as a linear term; a
  // term of numbers only, such as "3", adds to the offset.
  Status add_into(Expression& sum) const {
    if (general_) return sum.add_assign(*general_);
    if (has_variable_) {
      sum.linear.add(variable_, coefficient_);
    } else {
      sum.offset += coefficient_;
    }
    return {};
  }

 private:
  // Repeated calls do nothing. The Expression starts as the constant coefficient and is multiplied
  // by the stored variable, rebuilt as a VarRef from its index.
  Status materialize() {
    if (general_) return {};
    general_.emplace(*env_, coefficient_);
    if (has_variable_) return general_->mul_var(VarRef(*env_, variable_));
    return {};
  }

  const SharedEnvironment* env_;
  double coefficient_ = 1.0;
  bool has_variable_ = false;
  bool fresh_ = true;
  std::uint32_t variable_ = 0;
  std::optional<Expression> general_;
};

// Parses the half-open token range [begin, end). Times tokens are skipped, so "2 x" and "2 * x"
// give the same term; stray RParen tokens are skipped too.
Result<Expression> parse_range(const LpToken* tokens, std::size_t begin, std::size_t end,
                               const SharedEnvironment& env) {
  Expression sum(env);
  Term term(env);
  term.start(1.0);
  std::size_t i = begin;
  while (i < end) {
    const LpToken& t = tokens[i];
    switch (t.kind) {
      case LpTokenKind::Plus:
      case LpTokenKind::Minus: {
        const double sign = t.kind == LpTokenKind::Plus ? 1.0 : -1.0;
        // For example, "- - x" flips the fresh term twice and gives x. "3 - x" adds 3 to the sum
        // and starts a new term with sign -1.
        if (term.fresh()) {
          if (sign < 0) term.flip();
        } else {
          OV_TRY(term.add_into(sum));
          term.start(sign);
        }
        ++i;
        break;
      }
      case LpTokenKind::Number: {
        if (i + 1 < end && tokens[i + 1].kind == LpTokenKind::Caret) {
          if (i + 2 >= end || tokens[i + 2].kind != LpTokenKind::Number)
            return translation(std::string(kCaretNeedsNumber));
          // A number raised to a number is folded into one factor with std::pow, so "2 ^ 3" scales
          // the term by 8.
          OV_TRY(term.scale(std::pow(t.number, tokens[i + 2].number)));
          i += 3;
        } else {
          OV_TRY(term.scale(t.number));
          ++i;
        }
        break;
      }
      case LpTokenKind::Ident: {
        // The name is looked up before the caret is examined, so an unknown variable fails even
        // when a bad power follows.
        OV_ASSIGN(const VarRef v, env.get_variable(t.name));
        if (i + 1 < end && tokens[i + 1].kind == LpTokenKind::Caret) {
          if (i + 2 >= end || tokens[i + 2].kind != LpTokenKind::Number)
            return translation(std::string(kCaretNeedsNumber));
          const double power = tokens[i + 2].number;
          // Only the exact value 2.0 is accepted; for example "x ^ 3" fails with a message quoting
          // 3.
          if (power != 2.0) {
            std::string message = "LP files do not support powering a variable with a power != 2.0, is '";
            util::append_number_text(message, power);
            message += "' a number after the caret (^) symbol";
            return translation(std::move(message));
          }
          OV_ASSIGN(const Expression square, core::varref::pow(v, 2));
          OV_TRY(term.multiply(square));
          i += 3;
        } else {
          OV_TRY(term.multiply_variable(v));
          ++i;
        }
        break;
      }
      case LpTokenKind::LParen: {
        std::size_t depth = 1;
        std::size_t j = i + 1;
        // This scan finds the matching RParen by depth. When none is found, j reaches end and the
        // group runs to the end of the range.
        for (; j < end; ++j) {
          if (tokens[j].kind == LpTokenKind::LParen) ++depth;
          if (tokens[j].kind == LpTokenKind::RParen && --depth == 0) break;
        }
        OV_ASSIGN(const Expression group, parse_range(tokens, i + 1, j, env));
        // The group multiplies the current term, so "2 (x + y)" gives 2x + 2y.
        OV_TRY(term.multiply(group));
        i = j < end ? j + 1 : end;
        break;
      }
      case LpTokenKind::Caret:
        // "(x + y) ^ 2" or "+ ^ 2": refused rather than read as a factor 2.
        return translation("a caret (^) symbol must follow a number or a variable");
      case LpTokenKind::Times:
      case LpTokenKind::RParen:
        ++i;
        break;
    }
  }
  // A trailing term that received no factor adds nothing. So an empty range, or a lone "+", gives
  // an Expression with no terms and a 0.0 offset, and in "x -" only x is added.
  if (!term.fresh()) OV_TRY(term.add_into(sum));
  return sum;
}

}  // namespace

// Parses the whole token list as a single sum.
Result<Expression> parse_lp_term(const LpTokens& tokens, const SharedEnvironment& env) {
  return parse_range(tokens.data(), 0, tokens.size(), env);
}

}  // namespace ov::translate
