// The texts of 64-bit floats: every text path of the system formats floats
// through these functions. Each `append_*` function appends to the caller's
// buffer; the functions without the prefix return a new string.
//
// NaN never carries a sign in any form ("NaN" whatever its sign bit); the
// infinities print "inf" and "-inf"; negative zero keeps its "-".
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace ov::util {

// The shortest decimal that reads back to the same finite float, as
// ±d1.d2d3...dn × 10^exponent. `digits` holds n ASCII digits (1 <= n <= 17)
// without trailing zeros; zero is the single digit "0" with exponent 0.
struct DecimalDigits {
  bool negative = false;  // the sign bit (set for -0.0)
  int count = 0;
  int exponent = 0;
  std::array<char, 17> digits{};

  std::string_view view() const { return {digits.data(), static_cast<std::size_t>(count)}; }
};

// Precondition: x is finite.
DecimalDigits shortest_digits(double x);

// Positional layout of `d`, never an exponent: integral digits (at least "0"),
// then "." and the fractional digits when there are any, padded with zeros to
// at least `min_fraction_digits` (1e-7 gives "0.0000001", 1e23 gives
// "100000000000000000000000"; with min 1, 3 gives "3.0").
void append_positional(std::string& out, const DecimalDigits& d, int min_fraction_digits);
// Exponent layout of `d`: "d1", then "." and the other digits when n > 1,
// then "e" and the exponent with "-" only when negative ("1e16", "1.5e-7").
void append_exponent_form(std::string& out, const DecimalDigits& d);

// Number text: shortest round-trip digits, positional, no
// fractional part when integral: "2", "0.5", "0.0000001", "-0", "inf", "NaN".
void append_number_text(std::string& out, double x);
std::string number_text(double x);

// Text of a Real sample value: the number text with ".0"
// appended when it holds no ".": "3.0", "0.1", "-0.0", "inf.0", "-inf.0",
// "NaN.0".
void append_real_value_text(std::string& out, double x);
std::string real_value_text(double x);

// Debug text: zero, NaN and magnitudes in
// [1e-4, 1e16) positional with at least one fractional digit ("1.0", "0.25",
// "-0.0", "0.0001"); other values in exponent form ("1e16", "2.5e-5", "inf",
// "-inf").
void append_debug_text(std::string& out, double x);
std::string debug_text(double x);

// Shortest exponent form of any float: "1.2e5", "1e-5", "-0e0", "inf",
// "NaN".
void append_exp_shortest(std::string& out, double x);
std::string exp_shortest(double x);

// Fixed form with exactly `precision` fractional digits: exact
// rounding of the binary value, ties to even; precision 0 gives no point
// (1.5 gives "2", -0.4 gives "-0"); "NaN", "inf", "-inf".
void append_fixed_precision(std::string& out, double x, unsigned precision);
std::string fixed_precision(double x, unsigned precision);

// Exponent form with exactly `precision` fractional mantissa digits
// ("1.2e5", "4.5e-7", precision 0 gives "1e5"); rounding as in
// the fixed form; "NaN", "inf", "-inf".
void append_exp_precision(std::string& out, double x, unsigned precision);
std::string exp_precision(double x, unsigned precision);

// Exponent form of an integer: the decimal digits without
// trailing zeros, "." after the first digit when more than one remains, "e"
// and the number of digits after the first in the full value: 1234567 gives
// "1.234567e6", 100000 "1e5", -1500 "-1.5e3", 0 "0e0".
void append_integer_exp(std::string& out, bool negative, std::uint64_t magnitude);

template <std::integral T>
  requires(!std::same_as<T, bool>)
void append_integer_exp(std::string& out, T value) {
  if constexpr (std::is_signed_v<T>) {
    // The magnitude of the most negative value is computed without overflow.
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                 : static_cast<std::uint64_t>(value);
    append_integer_exp(out, negative, magnitude);
  } else {
    append_integer_exp(out, false, static_cast<std::uint64_t>(value));
  }
}

template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string integer_exp(T value) {
  std::string out;
  append_integer_exp(out, value);
  return out;
}

}  // namespace ov::util
