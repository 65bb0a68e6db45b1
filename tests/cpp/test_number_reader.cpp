/*
 * Tests read_number, which accepts a whole text as one decimal number or infinity or NaN word and
 * returns nothing for anything else, and decimal_prefix_length, which measures the leading
 * unsigned decimal number in a text. Values past the double range become signed infinity, and
 * values below it become signed zero.
 */
#include "util/number_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "special_floats.hpp"

namespace ov::util {
namespace {

struct ValueCase {
  const char* text;
  double value;
};

const ValueCase kValues[] = {
    {"0", 0.0},
    {"15", 15.0},
    {"+15", 15.0},
    {"-15", -15.0},
    {"1.5", 1.5},
    {"1.", 1.0},
    {".5", 0.5},
    {"-.5", -0.5},
    {"1e5", 1e5},
    {"1E+5", 1e5},
    {"2.5e-3", 2.5e-3},
    {"0.1", 0.1},
    {"0.30000000000000004", 0.30000000000000004},
    {"1e308", 1e308},
    {"1e400", kInf},
    {"-1e400", -kInf},
    {"123456789e305", kInf},
    {"0.00000000001e-400", 0.0},
    {"1e-400", 0.0},
    {"4.9406564584124654e-324", 4.9406564584124654e-324},
    {"inf", kInf},
    {"-Inf", -kInf},
    {"+INFINITY", kInf},
    {"-infinity", -kInf},
};

TEST(NumberReader, ReadsValues) {
  for (const auto& c : kValues) {
    const auto v = read_number(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
    // Sign is checked on its own because -0.0 == 0.0.
    EXPECT_EQ(std::signbit(*v), std::signbit(c.value)) << c.text;
  }
}

TEST(NumberReader, SignOfZeroAndUnderflow) {
  EXPECT_TRUE(std::signbit(*read_number("-0")));
  EXPECT_TRUE(std::signbit(*read_number("-1e-400")));
}

TEST(NumberReader, ReadsNaNWords) {
  for (const char* text : {"nan", "NaN", "-nan", "+NAN"})
    EXPECT_TRUE(std::isnan(read_number(text).value_or(0.0))) << text;
}

TEST(NumberReader, RefusesOtherTexts) {
  // One space before or after the number is enough for a refusal.
  for (const char* text : {"", "+", "-", ".", "1.2.3", "..5", "1e", "1e+", "e5", "1 ", " 1",
                           "1_000", "0x10", "nan(1)", "infin", "++1", "+-1", "1e5x", "abc",
                           "1,5", "∞"})
    EXPECT_FALSE(read_number(text).has_value()) << '"' << text << '"';
}

struct PrefixCase {
  const char* text;
  std::size_t length;
};

TEST(NumberReader, DecimalPrefix) {
  // The prefix has no sign ("-1" gives 0). An exponent counts only with digits after it: "1ex" and
  // "1e-x" stop at 1, "1e+5+" at 4.
  const PrefixCase cases[] = {
      {"1e5", 3},  {"1e-06 x", 5}, {"1ex", 1},     {"1e-x", 1},  {"1.5.3", 3},
      {".5x", 2},  {".", 0},       {"x1", 0},      {"12 3", 2},  {"1.e5", 4},
      {"-1", 0},   {"2e", 1},      {"20", 2},      {"1e+5+", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_prefix_length(c.text), c.length) << c.text;
}

}  // namespace
}  // namespace ov::util
