// Parameter descriptions, parsed at compile time from a text signature such
// as "get_variable(name, /, start=None, *, key=None)". The same text gives the
// method's `__text_signature__`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ov::py {

// Holds a string literal together with its NUL so that it can be a template argument; "f(a)" gives
// N = 5, and view() returns the 4 characters without the terminator.
template <std::size_t N>
struct FixedString {
  char data[N]{};
  constexpr FixedString(const char (&s)[N]) {  // NOLINT: implicit for template arguments
    for (std::size_t i = 0; i < N; ++i) data[i] = s[i];
  }
  constexpr std::string_view view() const { return {data, N - 1}; }
};

struct ParamInfo {
  std::string_view name;
  bool required = false;
};

// The binder's view of one operation's parameters.
struct SigView {
  std::string_view op;            // the operation name
  std::string_view params_text;   // the text between the parentheses
  // Points into Signature's static array, which has exactly n_pos + n_kwonly entries.
  const ParamInfo* params;        // positional parameters, then keyword-only ones
  std::uint8_t n_pos;
  // The number of positional parameters before "/", or zero when there is none.
  std::uint8_t n_posonly;
  std::uint8_t n_required_pos;
  std::uint8_t n_kwonly;
  bool varargs;
  bool varkw;
};

inline constexpr std::size_t kMaxParams = 32;

struct ParsedSig {
  std::string_view op;
  std::string_view params_text;
  std::array<ParamInfo, kMaxParams> params{};
  std::uint8_t n_pos = 0;
  std::uint8_t n_posonly = 0;
  std::uint8_t n_required_pos = 0;
  std::uint8_t n_kwonly = 0;
  bool varargs = false;
  bool varkw = false;
  // When non-null, this names the first problem found; the parameter loop stops as soon as it is
  // set.
  const char* error = nullptr;
};

namespace detail {

// Plain loops instead of string_view's searches and comparisons: those trip
// the sanitizers' null checks in constant evaluation.
constexpr bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Returns s.size() when c is absent, and callers test for that value.
constexpr std::size_t find_char(std::string_view s, char c) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c) return i;
  }
  return s.size();
}

constexpr std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && s[begin] == ' ') ++begin;
  while (end > begin && s[end - 1] == ' ') --end;
  return s.substr(begin, end - begin);
}

constexpr bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    // Only ASCII letters and underscores are allowed, plus digits after the first character.
    if (!(alpha || (digit && i > 0))) return false;
  }
  return true;
}

}  // namespace detail

constexpr ParsedSig parse_signature(std::string_view text) {
  ParsedSig sig;
  const std::size_t open = detail::find_char(text, '(');
  // The text needs a "(" and a final ")": "f(a)" passes, while "f" or "f(a" is refused before any
  // other check.
  if (open == text.size() || text[text.size() - 1] != ')') {
    sig.error = "signature must read name(params)";
    return sig;
  }
  sig.op = text.substr(0, open);
  // For example, in "get(name, /)" open is 3, so params_text is the 7 characters "name, /".
  sig.params_text = text.substr(open + 1, text.size() - open - 2);
  if (!detail::is_identifier(sig.op)) sig.error = "bad operation name";

  bool keyword_only = false;
  bool seen_optional = false;
  bool seen_slash = false;
  std::size_t count = 0;
  std::string_view rest = sig.params_text;
  // The operation-name check runs before this loop, so a bad name stops parsing before any
  // parameter is read.
  while (!detail::trim(rest).empty() && sig.error == nullptr) {
    // Split at the next comma outside brackets (defaults may hold tuples).
    int depth = 0;
    std::size_t end = 0;
    for (; end < rest.size(); ++end) {
      const char c = rest[end];
      // Brackets raise the depth, so a default like (1, 2) stays a single token.
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') --depth;
      if (c == ',' && depth == 0) break;
    }
    const std::string_view token = detail::trim(rest.substr(0, end));
    // Without a further comma, this token takes the rest of the text and the loop ends.
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();

    const bool star = !token.empty() && token[0] == '*';
    const bool double_star = token.size() > 1 && star && token[1] == '*';
    // Any token after **kwargs is an error, whatever it is.
    if (sig.varkw) {
      sig.error = "**kwargs must come last";
    } else if (detail::same(token, "/")) {
      if (seen_slash || keyword_only) sig.error = "misplaced /";
      seen_slash = true;
      // Every positional parameter seen so far becomes positional-only; "f(a, b, /, c)" sets
      // n_posonly to 2.
      sig.n_posonly = sig.n_pos;
    } else if (detail::same(token, "*")) {
      if (keyword_only) sig.error = "misplaced *";
      keyword_only = true;
    } else if (double_star) {
      if (!detail::is_identifier(token.substr(2))) sig.error = "bad **kwargs name";
      sig.varkw = true;
    } else if (star) {
      // *args also ends the positional parameters, so a bare "*" or a second *args after it is
      // misplaced.
      if (keyword_only || !detail::is_identifier(token.substr(1))) sig.error = "misplaced *args";
      keyword_only = true;
      sig.varargs = true;
    } else {
      const std::size_t eq = detail::find_char(token, '=');
      const std::string_view name = detail::trim(token.substr(0, eq));
      // A token without "=" is required; the text of the default after "=" is not examined.
      const bool required = eq == token.size();
      if (!detail::is_identifier(name)) {
        sig.error = "bad parameter name";
      } else if (count == kMaxParams) {
        sig.error = "too many parameters";
      } else {
        sig.params[count++] = ParamInfo{name, required};
        if (keyword_only) {
          ++sig.n_kwonly;
        } else {
          // Only positional parameters are ordered: "f(a=1, *, b)" is accepted, while "f(a=1, b)"
          // is refused.
          if (required && seen_optional) sig.error = "required parameter after an optional one";
          if (!required) seen_optional = true;
          if (required) ++sig.n_required_pos;
          ++sig.n_pos;
        }
      }
    }
  }
  return sig;
}

// The parsed description of one signature text, as constants.
template <FixedString Text>
struct Signature {
  // A malformed text fails the static_assert below at compile time instead of producing a
  // Signature.
  static constexpr ParsedSig parsed = parse_signature(Text.view());
  static_assert(parsed.error == nullptr, "malformed signature text");
  // Only named parameters are counted; *args and **kwargs get no ParamInfo entry.
  static constexpr std::size_t count = parsed.n_pos + parsed.n_kwonly;
  // Only the filled entries are copied, so view.params points at an array of exactly count
  // entries.
  static constexpr std::array<ParamInfo, count> params = [] {
    std::array<ParamInfo, count> out{};
    for (std::size_t i = 0; i < count; ++i) out[i] = parsed.params[i];
    return out;
  }();
  // The operation name, NUL-terminated.
  static constexpr auto name = [] {
    // The extra zero char terminates the name for C APIs that expect a NUL-terminated string.
    std::array<char, parsed.op.size() + 1> out{};
    for (std::size_t i = 0; i < parsed.op.size(); ++i) out[i] = parsed.op[i];
    return out;
  }();
  static constexpr SigView view{parsed.op,        parsed.params_text, params.data(),
                                parsed.n_pos,     parsed.n_posonly,   parsed.n_required_pos,
                                parsed.n_kwonly,  parsed.varargs,     parsed.varkw};
};

}  // namespace ov::py
