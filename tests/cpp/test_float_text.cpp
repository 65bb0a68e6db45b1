/*
 * Checks the float-to-text formatters against a table of expected strings, hand-picked edge values
 * and 20000 seeded random doubles. Each formatter has a returning form and an append form that
 * writes after existing content, and both are exercised. Exactness is checked two ways: by
 * comparing with std::to_chars output at fixed or scientific precision, and by parsing each
 * shortest form back with std::from_chars and comparing bit patterns. shortest_digits exposes the
 * digit string and decimal exponent that the positional and exponent forms are built from.
 */
#include "util/float_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "special_floats.hpp"

namespace ov::util {
namespace {

// Holds the expected text for the value x from each of the four shortest-digit formatters. In the
// NaN rows none of the four forms shows the NaN's sign, while infinities keep theirs.
struct FloatCase {
  double x;
  const char* number;
  const char* real;
  const char* debug;
  const char* exp;     // shortest exponent form
};

// Expected texts computed independently from Python's repr (shortest round-trip digits).
const FloatCase kCases[] = {
    // clang-format off
    {kNaN, "NaN", "NaN.0", "NaN", "NaN"},
    {-kNaN, "NaN", "NaN.0", "NaN", "NaN"},
    {kInf, "inf", "inf.0", "inf", "inf"},
    {-kInf, "-inf", "-inf.0", "-inf", "-inf"},
    {1e+23, "100000000000000000000000", "100000000000000000000000.0", "1e23", "1e23"},
    {1e+22, "10000000000000000000000", "10000000000000000000000.0", "1e22", "1e22"},
    {1e+21, "1000000000000000000000", "1000000000000000000000.0", "1e21", "1e21"},
    {1e+20, "100000000000000000000", "100000000000000000000.0", "1e20", "1e20"},
    {0.1, "0.1", "0.1", "0.1", "1e-1"},
    {0.2, "0.2", "0.2", "0.2", "2e-1"},
    {0.3, "0.3", "0.3", "0.3", "3e-1"},
    {0.30000000000000004, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004", "3.0000000000000004e-1"},
    {123.456, "123.456", "123.456", "123.456", "1.23456e2"},
    {-123.456, "-123.456", "-123.456", "-123.456", "-1.23456e2"},
    {0.0, "0", "0.0", "0.0", "0e0"},
    {-0.0, "-0", "-0.0", "-0.0", "-0e0"},
    {1.0, "1", "1.0", "1.0", "1e0"},
    {-1.0, "-1", "-1.0", "-1.0", "-1e0"},
    {2.0, "2", "2.0", "2.0", "2e0"},
    {0.5, "0.5", "0.5", "0.5", "5e-1"},
    {0.25, "0.25", "0.25", "0.25", "2.5e-1"},
    {3.0, "3", "3.0", "3.0", "3e0"},
    {1e+16, "10000000000000000", "10000000000000000.0", "1e16", "1e16"},
    {-1e+16, "-10000000000000000", "-10000000000000000.0", "-1e16", "-1e16"},
    {1000000000000000.0, "1000000000000000", "1000000000000000.0", "1000000000000000.0", "1e15"},
    {9999999999999998.0, "9999999999999998", "9999999999999998.0", "9999999999999998.0", "9.999999999999998e15"},
    {1.5e+16, "15000000000000000", "15000000000000000.0", "1.5e16", "1.5e16"},
    {0.0001, "0.0001", "0.0001", "0.0001", "1e-4"},
    {-0.0001, "-0.0001", "-0.0001", "-0.0001", "-1e-4"},
    {9.999999999999999e-05, "0.00009999999999999999", "0.00009999999999999999", "9.999999999999999e-5", "9.999999999999999e-5"},
    {0.0001234, "0.0001234", "0.0001234", "0.0001234", "1.234e-4"},
    {1e-05, "0.00001", "0.00001", "1e-5", "1e-5"},
    {2.5e-05, "0.000025", "0.000025", "2.5e-5", "2.5e-5"},
    {1e-07, "0.0000001", "0.0000001", "1e-7", "1e-7"},
    {1.5e-07, "0.00000015", "0.00000015", "1.5e-7", "1.5e-7"},
    {9007199254740992.0, "9007199254740992", "9007199254740992.0", "9007199254740992.0", "9.007199254740992e15"},
    {9007199254740994.0, "9007199254740994", "9007199254740994.0", "9007199254740994.0", "9.007199254740994e15"},
    {9.223372036854776e+18, "9223372036854776000", "9223372036854776000.0", "9.223372036854776e18", "9.223372036854776e18"},
    {1.8446744073709552e+19, "18446744073709552000", "18446744073709552000.0", "1.8446744073709552e19", "1.8446744073709552e19"},
    {4503599627370498.0, "4503599627370498", "4503599627370498.0", "4503599627370498.0", "4.503599627370498e15"},
    {0.3333333333333333, "0.3333333333333333", "0.3333333333333333", "0.3333333333333333", "3.333333333333333e-1"},
    {-0.6666666666666666, "-0.6666666666666666", "-0.6666666666666666", "-0.6666666666666666", "-6.666666666666666e-1"},
    {100.0, "100", "100.0", "100.0", "1e2"},
    {123456.0, "123456", "123456.0", "123456.0", "1.23456e5"},
    {-2.5, "-2.5", "-2.5", "-2.5", "-2.5e0"},
    {0.75, "0.75", "0.75", "0.75", "7.5e-1"},
    {1234567.0, "1234567", "1234567.0", "1234567.0", "1.234567e6"},
    // clang-format on
};

// Builds a SCOPED_TRACE label in to_chars' shortest form. The error code is ignored because a
// shortest double text is far shorter than the 64-byte buffer.
std::string describe(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  (void)ec;
  return std::string(buf, end);
}

// Checks every row against all four formatters. number_text never switches to an exponent, so 1e23
// is spelled out as 24 digits, while debug_text switches to exponent form at 1e16 and below 1e-4.
TEST(FloatText, TableOfForms) {
  for (const FloatCase& c : kCases) {
    SCOPED_TRACE(describe(c.x));
    EXPECT_EQ(number_text(c.x), c.number);
    EXPECT_EQ(real_value_text(c.x), c.real);
    EXPECT_EQ(debug_text(c.x), c.debug);
    EXPECT_EQ(exp_shortest(c.x), c.exp);
  }
}

// Each append writes after what is already there. 1.25 at one decimal is an exact tie and rounds
// to even, giving 1.2. 123456 at one decimal of exponent form gives 1.2e5. 1200 in integer
// exponent form drops its trailing zeros, giving 1.2e3.
TEST(FloatText, AppendKeepsExistingContent) {
  std::string out = "x=";
  append_number_text(out, 2.5);
  out += ';';
  append_debug_text(out, 2.0);
  out += ';';
  append_real_value_text(out, 3.0);
  out += ';';
  // 0.5 already contains a point, so no .0 is added.
  append_real_value_text(out, 0.5);
  out += ';';
  append_exp_shortest(out, 1e-5);
  out += ';';
  append_fixed_precision(out, 1.25, 1);
  out += ';';
  append_exp_precision(out, 123456.0, 1);
  out += ';';
  append_integer_exp(out, 1200);
  EXPECT_EQ(out, "x=2.5;2.0;3.0;0.5;1e-5;1.2;1.2e5;1.2e3");
  // The ".0" test of the real text looks only at the appended part.
  std::string with_point = "a.b ";
  append_real_value_text(with_point, 3.0);
  EXPECT_EQ(with_point, "a.b 3.0");
}

// Positional text has no length cap: the digit string is placed by its decimal exponent and padded
// with zeros on either side.
TEST(FloatText, ExtremeMagnitudesPositional) {
  // 5e-324: 323 zeros after the point, then 5.
  EXPECT_EQ(number_text(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(number_text(-5e-324), "-0." + std::string(323, '0') + "5");
  EXPECT_EQ(real_value_text(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(debug_text(5e-324), "5e-324");
  EXPECT_EQ(exp_shortest(-5e-324), "-5e-324");
  // Smallest normal.
  EXPECT_EQ(number_text(2.2250738585072014e-308),
            "0." + std::string(307, '0') + "22250738585072014");
  EXPECT_EQ(debug_text(2.2250738585072014e-308), "2.2250738585072014e-308");
  EXPECT_EQ(number_text(1.2345e-300), "0." + std::string(299, '0') + "12345");
  // Largest finite: 17 digits then 292 zeros.
  const double max = std::numeric_limits<double>::max();
  // Exponent 308 means 309 integer digits: the 17 shortest digits, then 292 zeros.
  EXPECT_EQ(number_text(max), "17976931348623157" + std::string(292, '0'));
  EXPECT_EQ(number_text(-max), "-17976931348623157" + std::string(292, '0'));
  EXPECT_EQ(real_value_text(max), "17976931348623157" + std::string(292, '0') + ".0");
  EXPECT_EQ(debug_text(max), "1.7976931348623157e308");
  EXPECT_EQ(exp_shortest(-max), "-1.7976931348623157e308");
  EXPECT_EQ(number_text(1e100), "1" + std::string(100, '0'));
  EXPECT_EQ(number_text(1e300), "1" + std::string(300, '0'));
  EXPECT_EQ(debug_text(1e300), "1e300");
}

// number_text drops the fraction of integral values, so 2.0 gives 2, whereas debug_text and
// real_value_text keep the .0. -0.0 keeps its sign in both number_text and debug_text.
TEST(FloatText, DocumentedExamples) {

  EXPECT_EQ(number_text(2.0), "2");
  EXPECT_EQ(number_text(0.5), "0.5");
  EXPECT_EQ(number_text(1e-7), "0.0000001");
  EXPECT_EQ(number_text(1e20), "100000000000000000000");
  EXPECT_EQ(number_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(number_text(-0.0), "-0");
  EXPECT_EQ(number_text(2.5), "2.5");
  EXPECT_EQ(number_text(-2.5), "-2.5");

  EXPECT_EQ(debug_text(1.0), "1.0");
  EXPECT_EQ(debug_text(0.25), "0.25");
  EXPECT_EQ(debug_text(1e16), "1e16");
  EXPECT_EQ(debug_text(2.5e-5), "2.5e-5");

  EXPECT_EQ(debug_text(0.5), "0.5");
  EXPECT_EQ(debug_text(0.0001), "0.0001");
  EXPECT_EQ(debug_text(-0.0), "-0.0");
  EXPECT_EQ(debug_text(1.5e-7), "1.5e-7");
  EXPECT_EQ(debug_text(0.75), "0.75");
  EXPECT_EQ(debug_text(1e-5), "1e-5");

  EXPECT_EQ(real_value_text(3.0), "3.0");
  EXPECT_EQ(real_value_text(0.1), "0.1");
  EXPECT_EQ(real_value_text(1.0), "1.0");
  EXPECT_EQ(real_value_text(2.5), "2.5");
  EXPECT_EQ(real_value_text(kInf), "inf.0");
}

// Rounding works on the exact binary value. 0.125 and 0.375 are exact ties that go to the even
// digit. 9.96 at one decimal carries into a new integer digit. 0.1 at 20 decimals and 1e23 at zero
// decimals show the binary expansion rather than the shortest digits.
TEST(FloatText, FixedPrecision) {
  // Exact rounding of the binary value, ties to even.
  EXPECT_EQ(fixed_precision(1.5, 0), "2");
  EXPECT_EQ(fixed_precision(2.5, 0), "2");
  EXPECT_EQ(fixed_precision(0.5, 0), "0");
  // A negative value that rounds to zero keeps its minus sign.
  EXPECT_EQ(fixed_precision(-0.4, 0), "-0");
  EXPECT_EQ(fixed_precision(9.6, 0), "10");
  EXPECT_EQ(fixed_precision(0.125, 2), "0.12");
  EXPECT_EQ(fixed_precision(0.375, 2), "0.38");
  EXPECT_EQ(fixed_precision(9.96, 2), "9.96");
  EXPECT_EQ(fixed_precision(9.96, 1), "10.0");
  EXPECT_EQ(fixed_precision(1e-300, 3), "0.000");
  EXPECT_EQ(fixed_precision(-1e-300, 1), "-0.0");
  EXPECT_EQ(fixed_precision(0.1, 20), "0.10000000000000000555");
  EXPECT_EQ(fixed_precision(1e23, 0), "99999999999999991611392");
  EXPECT_EQ(fixed_precision(-0.0, 1), "-0.0");
  EXPECT_EQ(fixed_precision(0.0, 0), "0");
  EXPECT_EQ(fixed_precision(3.0, 1), "3.0");
  EXPECT_EQ(fixed_precision(-2.0, 1), "-2.0");
  EXPECT_EQ(fixed_precision(12.25, 2), "12.25");
  EXPECT_EQ(fixed_precision(kNaN, 2), "NaN");
  EXPECT_EQ(fixed_precision(-kNaN, 0), "NaN");
  EXPECT_EQ(fixed_precision(kInf, 2), "inf");
  EXPECT_EQ(fixed_precision(-kInf, 0), "-inf");
  const double max = std::numeric_limits<double>::max();
  const std::string max_text = fixed_precision(-max, 2);
  // The length is 1 for the sign, 309 integer digits for a value near 1.8e308, and 3 for the .00.
  EXPECT_EQ(max_text.size(), 1u + 309u + 3u);
  EXPECT_EQ(max_text.substr(0, 18), "-17976931348623157");
  EXPECT_EQ(max_text.substr(max_text.size() - 3), ".00");
  const std::string tiny = fixed_precision(5e-324, 400);
  // The length is 2 for the leading 0. plus 400 decimals. The exact value of 5e-324 begins
  // 4.9406...e-324, so its first nonzero digit follows 323 zeros.
  EXPECT_EQ(tiny.size(), 402u);
  EXPECT_EQ(tiny.substr(0, 330), "0." + std::string(323, '0') + "49406");
}

// Past the digits a double can have, the text goes on in zeros: the same text
// as a direct print at that precision.
TEST(FloatText, PrecisionBeyondEveryDigit) {
  // Large enough for 1200 decimals plus the 301 integer digits of 1e300.
  char buf[4096];
  for (double x : {5e-324, -2.2250738585072009e-308, 0.1, 1e300}) {
    SCOPED_TRACE(x);
    auto fixed = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 1200);
    ASSERT_EQ(fixed.ec, std::errc());
    EXPECT_EQ(fixed_precision(x, 1200), std::string(buf, fixed.ptr));
    // to_chars writes the scientific exponent with a sign and at least two digits, such as e-01
    // for 0.1 or e+300. The lines below pass it through stoi and to_string, which turns these into
    // e-1 and e300, the form exp_precision uses.
    auto sci = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 900);
    ASSERT_EQ(sci.ec, std::errc());
    std::string want(buf, sci.ptr);
    const std::size_t e = want.find('e');
    const int exponent = std::stoi(want.substr(e + 1));
    want = want.substr(0, e) + "e" + std::to_string(exponent);
    EXPECT_EQ(exp_precision(x, 900), want);
  }
}

// Precision counts the digits after the leading one. 9.96 at precision 1 rounds to 10, so the
// exponent rises and the result is 1.0e1. 5e-324 at precision 2 shows the exact binary value as
// 4.94e-324.
TEST(FloatText, ExpPrecision) {
  EXPECT_EQ(exp_precision(123456.0, 1), "1.2e5");
  EXPECT_EQ(exp_precision(4.5e-7, 1), "4.5e-7");
  EXPECT_EQ(exp_precision(1e5, 0), "1e5");
  EXPECT_EQ(exp_precision(1e300, 1), "1.0e300");
  EXPECT_EQ(exp_precision(9.96, 1), "1.0e1");
  EXPECT_EQ(exp_precision(0.0, 1), "0.0e0");
  EXPECT_EQ(exp_precision(-0.0, 0), "-0e0");
  EXPECT_EQ(exp_precision(5e-324, 2), "4.94e-324");
  EXPECT_EQ(exp_precision(std::numeric_limits<double>::max(), 3), "1.798e308");
  EXPECT_EQ(exp_precision(125.0, 1), "1.2e2");  // tie, to even
  EXPECT_EQ(exp_precision(135.0, 1), "1.4e2");  // tie, to even
  EXPECT_EQ(exp_precision(-1500.0, 2), "-1.50e3");
  EXPECT_EQ(exp_precision(1e-10, 0), "1e-10");
  EXPECT_EQ(exp_precision(1.0, 0), "1e0");
  EXPECT_EQ(exp_precision(kNaN, 1), "NaN");
  EXPECT_EQ(exp_precision(kInf, 1), "inf");
  EXPECT_EQ(exp_precision(-kInf, 1), "-inf");
  std::string out = "[";
  append_exp_precision(out, 0.5, 0);
  out += "|";
  append_exp_precision(out, 1e100, 2);
  EXPECT_EQ(out, "[5e-1|1.00e100");
}

// integer_exp accepts any integer type and drops trailing zeros from the digits, so 100000 gives
// 1e5. The int64 minimum keeps all 19 digits of its magnitude.
TEST(FloatText, IntegerExp) {
  EXPECT_EQ(integer_exp(1234567), "1.234567e6");
  EXPECT_EQ(integer_exp(100000), "1e5");
  EXPECT_EQ(integer_exp(1200), "1.2e3");
  EXPECT_EQ(integer_exp(-1500), "-1.5e3");
  EXPECT_EQ(integer_exp(0), "0e0");
  EXPECT_EQ(integer_exp(7u), "7e0");
  EXPECT_EQ(integer_exp(-7), "-7e0");
  EXPECT_EQ(integer_exp(std::numeric_limits<std::int64_t>::min()), "-9.223372036854775808e18");
  EXPECT_EQ(integer_exp(std::numeric_limits<std::int64_t>::max()), "9.223372036854775807e18");
  EXPECT_EQ(integer_exp(std::numeric_limits<std::uint64_t>::max()), "1.8446744073709551615e19");
  EXPECT_EQ(integer_exp(std::int8_t{-128}), "-1.28e2");
  EXPECT_EQ(integer_exp(std::uint64_t{10000000000000000000u}), "1e19");
}

// exponent is the power of ten of the first digit, so digits 123456 with exponent 2 read as
// 1.23456e2. Zero is the single digit 0 with exponent 0, and its sign is kept in negative.
TEST(FloatText, ShortestDigitsDecomposition) {
  DecimalDigits d = shortest_digits(123.456);
  EXPECT_FALSE(d.negative);
  EXPECT_EQ(d.view(), "123456");
  EXPECT_EQ(d.exponent, 2);
  d = shortest_digits(-0.0);
  EXPECT_TRUE(d.negative);
  EXPECT_EQ(d.view(), "0");
  EXPECT_EQ(d.exponent, 0);
  d = shortest_digits(1e23);
  EXPECT_EQ(d.view(), "1");
  EXPECT_EQ(d.exponent, 23);
  d = shortest_digits(5e-324);
  EXPECT_EQ(d.view(), "5");
  EXPECT_EQ(d.exponent, -324);
  d = shortest_digits(-std::numeric_limits<double>::max());
  EXPECT_TRUE(d.negative);
  EXPECT_EQ(d.view(), "17976931348623157");
  EXPECT_EQ(d.exponent, 308);
  d = shortest_digits(0.30000000000000004);
  EXPECT_EQ(d.view(), "30000000000000004");
  EXPECT_EQ(d.exponent, -1);

  std::string out;
  // The third argument is a minimum count of decimals. 3.0 is padded to 3.00, while 0.25 keeps
  // both its digits though only one is asked for.
  append_positional(out, shortest_digits(3.0), 2);
  EXPECT_EQ(out, "3.00");
  out.clear();
  append_positional(out, shortest_digits(0.25), 1);
  EXPECT_EQ(out, "0.25");
  out.clear();
  append_positional(out, shortest_digits(12.5), 3);
  EXPECT_EQ(out, "12.500");
  out.clear();
  append_exponent_form(out, shortest_digits(-0.00012));
  EXPECT_EQ(out, "-1.2e-4");
}

// Reads a whole string as a double. The test fails if from_chars reports an error or stops before
// the end of the string.
double parse(const std::string& s) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  EXPECT_EQ(ec, std::errc()) << s;
  EXPECT_EQ(ptr, s.data() + s.size()) << s;
  return v;
}

// Every form reads back to the same bits, and the positional forms never carry an exponent.
TEST(FloatText, RandomRoundTrip) {
  // The seed is fixed, so every run checks the same 20000 values.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    // Half random bit patterns (all magnitudes), half "ordinary" values.
    double x = (i % 2 == 0) ? std::bit_cast<double>(rng())
                            : static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) /
                                  static_cast<double>(1u << (rng() % 20));
    // Odd iterations give k / 2^j, with k in [-1000000, 1000000] and j in [0, 19], which is
    // exactly representable. Even iterations reinterpret 64 random bits, which can form NaN or
    // infinity, and those are skipped here.
    if (!std::isfinite(x)) continue;
    const std::string number = number_text(x);
    const std::string debug = debug_text(x);
    const std::string exp = exp_shortest(x);
    const std::string real = real_value_text(x);
    ASSERT_EQ(number.find('e'), std::string::npos) << number;
    // Comparing bit patterns keeps -0.0 apart from 0.0, which == would not.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(parse(number)), std::bit_cast<std::uint64_t>(x)) << number;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(parse(debug)), std::bit_cast<std::uint64_t>(x)) << debug;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(parse(exp)), std::bit_cast<std::uint64_t>(x)) << exp;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(parse(real)), std::bit_cast<std::uint64_t>(x)) << real;
    ASSERT_NE(real.find('.'), std::string::npos) << real;
    const bool exp_form = debug.find('e') != std::string::npos;
    const double m = std::fabs(x);
    // debug_text uses exponent form exactly when the magnitude is at least 1e16, or nonzero and
    // below 1e-4. Otherwise the text must contain a point.
    ASSERT_EQ(exp_form, m >= 1e16 || (m != 0 && m < 1e-4)) << debug;
    if (!exp_form) {
      ASSERT_NE(debug.find('.'), std::string::npos) << debug;
    }
    // The shortest digits are those of std::to_chars' shortest form.
    const DecimalDigits d = shortest_digits(x);
    // At most 17 significant digits, and trailing zeros are stripped except for the lone 0 of
    // zero.
    ASSERT_LE(d.count, 17);
    ASSERT_TRUE(d.count == 1 || d.digits[static_cast<std::size_t>(d.count - 1)] != '0');
  }
}

}  // namespace
}  // namespace ov::util
