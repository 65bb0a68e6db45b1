/*
 * Parses a number from text: an optional sign, then either a case-insensitive "inf", "infinity" or
 * "nan", or a decimal form that decimal_prefix_length must cover entirely. std::from_chars
 * converts the decimal form. When it reports the value out of range, magnitude_order decides
 * between infinity and zero.
 */
#include "util/number_reader.hpp"

#include <charconv>
#include <limits>

namespace ov::util {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ascii_lower(text[i]) != lower_word[i]) return false;
  return true;
}

// The decimal exponent of the leading non-zero digit of a checked text
// (0 for "1.5", 2 for "123", -1 for "0.5"), plus the written exponent; only
// its sign matters, to tell an overflow from an underflow. Saturates.
long long magnitude_order(std::string_view checked) {
  long long digits_before_point = 0;
  long long leading_zeros_after_point = 0;
  bool seen_point = false;
  bool seen_nonzero = false;
  std::size_t i = 0;
  for (; i < checked.size() && checked[i] != 'e' && checked[i] != 'E'; ++i) {
    const char c = checked[i];
    if (c == '.') {
      seen_point = true;
    } else if (!seen_point) {
      if (seen_nonzero || c != '0') {
        seen_nonzero = true;
        ++digits_before_point;
      }
    } else if (!seen_nonzero) {
      if (c == '0') {
        ++leading_zeros_after_point;
      } else {
        seen_nonzero = true;
      }
    }
  }
  // For "0.005" there are two zeros after the point, so the order is -3. With "0.005e2" the
  // written exponent brings it to -1.
  long long order = digits_before_point > 0 ? digits_before_point - 1 : -leading_zeros_after_point - 1;
  if (i < checked.size()) {
    ++i;
    bool negative = false;
    if (checked[i] == '+' || checked[i] == '-') negative = checked[i++] == '-';
    long long e = 0;
    // The exponent stops growing at 10^12, so a very long exponent cannot overflow long long.
    for (; i < checked.size(); ++i) e = e < 1'000'000'000'000LL ? e * 10 + (checked[i] - '0') : e;
    order += negative ? -e : e;
  }
  return order;
}

}  // namespace

// Digits before and after the point count together, so "5." and ".5" qualify but "." does not. An
// exponent is taken only when a digit follows it, so "1e" and "1e+" end before the e. For
// "1.5e+3x" the result is 6.
std::size_t decimal_prefix_length(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

double decimal_value(std::string_view checked) {
  double value = 0.0;
  const auto [ptr, ec] =
      std::from_chars(checked.data(), checked.data() + checked.size(), value);
  (void)ptr;
  // On this error from_chars leaves value untouched, so the result is chosen here: "1e400" gives
  // infinity and "1e-400" gives zero.
  if (ec == std::errc::result_out_of_range)
    return magnitude_order(checked) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return value;
}

std::optional<double> read_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  double value;
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_case(text, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (!text.empty() && decimal_prefix_length(text) == text.size()) {
    value = decimal_value(text);
  } else {
    return std::nullopt;
  }
  // The sign applies after parsing, so "-inf" gives negative infinity and "-0" gives negative
  // zero. Empty text or a lone sign yields nullopt.
  return negative ? -value : value;
}

}  // namespace ov::util
