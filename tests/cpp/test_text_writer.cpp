/*
 * Tests the text formatting helpers: float and integer cells that fit a value into a fixed width,
 * trimming of trailing fraction zeros, right alignment by scalar values, and TextWriter's line
 * breaking near 80 bytes. A cell's text may be shorter than its width when trimming removes
 * padding, and numbers that do not fit as plain digits switch to exponent form. The writer tests
 * trace the column step by step, so each expected buffer depends on the exact order of the write,
 * space, indent_more and token calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "special_floats.hpp"
#include "text/solution_table/solution_table.hpp"
#include "text/text_writer.hpp"
#include "text/unicode_text.hpp"

namespace {

using namespace ov::text;

// Each case pairs a value and width with the exact expected text. For example, 123456.0 at width 5
// does not fit as a fixed number and becomes "1.2e5", exactly 5 characters, while 1e300 passes the
// width even in exponent form.
TEST(TextTableCells, FloatCellPadsThenTrims) {
  struct Case {
    double v;
    std::size_t w;
    const char* text;
  };
  const Case cases[] = {
      {0.5, 5, "0.5"},       {3.0, 5, "3.0"},         {12.25, 5, "12.25"},  {-2.0, 5, "-2.0"},
      {1e-300, 5, "0.0"},    {123456.0, 5, "1.2e5"},  {1e300, 5, "1.0e300"}, {kNaN, 5, "  NaN"},
      {9.96, 5, " 9.96"},    {kInf, 5, "  inf"},      {-kInf, 5, " -inf"},  {-0.0, 5, "-0.0"},
      {0.25, 5, "0.25"},     {-123.0, 5, "-1.2e2"},   {1.5, 4, "1.5"},      {99.5, 4, " 1e2"},
      {2.5e-7, 8, "0.0"},    {1234.5678, 10, "1234.5678"},
      // Widths below 4 leave no fractional exponent digits and never fail.
      {5.0, 1, "5e0"},       {5.0, 3, "5.0"},         {50.0, 3, "5e1"},
  };
  for (const auto& c : cases) {
    // The trace names the failing value and width, since the case table has no index.
    SCOPED_TRACE(std::to_string(c.v) + " w=" + std::to_string(c.w));
    EXPECT_EQ(float_cell_text(c.v, c.w), c.text);
  }
  // A huge width is treated as 65535 instead of sizing the cell by it.
  EXPECT_EQ(float_cell_text(kNaN, SIZE_MAX), std::string(65532, ' ') + "NaN");
}

// The capacity check shows the trimmed text is not a padded buffer shrunk in place. length()
// follows the width for NaN but the text's own size for a trimmed number.
TEST(TextTableCells, WideCellsHoldOnlyTheirText) {
  const Cell half = float_cell(0.5, 65535);
  EXPECT_EQ(half.text, "0.5");
  EXPECT_EQ(half.length(), 3u);
  // Not the width's worth of zeros the text was trimmed from.
  EXPECT_LT(half.text.capacity(), 64u);
  const Cell nan = float_cell(kNaN, 65535);
  EXPECT_EQ(nan.text, "NaN");
  EXPECT_EQ(nan.length(), 65535u);
  EXPECT_EQ(nan.padded(), std::string(65532, ' ') + "NaN");
}

// Integers stay in plain digits when they fit. -1500 fits width 5 but not 4, so at 4 it becomes
// "-1.5e3" even though that text is longer than the width. The int64 minimum and uint64 maximum
// cover the extreme magnitudes of the signed and unsigned forms.
TEST(TextTableCells, IntegerCellUsesExponentOnlyWhenTooWide) {
  EXPECT_EQ(integer_cell_text(std::int64_t{1234567}, 5), "1.234567e6");
  EXPECT_EQ(integer_cell_text(std::int64_t{100000}, 5), "  1e5");
  EXPECT_EQ(integer_cell_text(std::int64_t{42}, 5), "42");
  EXPECT_EQ(integer_cell_text(std::int64_t{-1500}, 4), "-1.5e3");
  EXPECT_EQ(integer_cell_text(std::int64_t{-1500}, 5), "-1500");
  EXPECT_EQ(integer_cell_text(std::numeric_limits<std::int64_t>::min(), 5),
            "-9.223372036854775808e18");
  EXPECT_EQ(integer_cell_text(std::numeric_limits<std::uint64_t>::max(), 30),
            "18446744073709551615");
  EXPECT_EQ(integer_cell_text(std::uint64_t{3000000}, 6), "   3e6");
}

// Only zeros at the end of a fraction are removed, and one zero is kept after the point. Texts
// with an exponent or no point come back unchanged, as do leading blanks.
TEST(TextTableCells, TrimFractionZeros) {
  EXPECT_EQ(trim_fraction_zeros("0.500"), "0.5");
  EXPECT_EQ(trim_fraction_zeros("2.000"), "2.0");
  EXPECT_EQ(trim_fraction_zeros("10"), "10");
  EXPECT_EQ(trim_fraction_zeros("1.0e5"), "1.0e5");
  EXPECT_EQ(trim_fraction_zeros("1.50e0"), "1.50e0");
  EXPECT_EQ(trim_fraction_zeros("  0.0"), "  0.0");
}

// The width counts scalar values, so the multi-byte character counts once and two blanks reach 4.
// Text already wider than the width is returned as is.
TEST(TextUnicode, RightAlignmentCountsScalarValues) {
  EXPECT_EQ(right_aligned("a\xE2\x80\x98", 4), "  a\xE2\x80\x98");
  EXPECT_EQ(right_aligned("abcdef", 3), "abcdef");
}

// The 70 letters, the blank and nine digits reach the limit without passing it. After indent_more,
// each break is followed by a two-blank indent, so the next line starts at column 2.
TEST(TextTextWriter, BreaksBeforePassingEightyBytesAndTrims) {
  TextWriter w;
  w.write(std::string(70, 'a'));
  w.space();
  w.write("123456789");  // ends at byte 80 exactly: no break
  EXPECT_EQ(w.column(), 80u);
  w.indent_more();
  w.space();  // at 80: breaks instead of writing a blank
  EXPECT_EQ(w.buffer(), std::string(70, 'a') + " 123456789\n  ");
  w.write("x");
  w.space();
  w.write(std::string(78, 'b'));  // 4 + 78 > 80: the blank is trimmed first
  EXPECT_EQ(w.buffer(), std::string(70, 'a') + " 123456789\n  x\n  " + std::string(78, 'b'));
}

// Text longer than a whole line cannot fit anywhere, so it still gets a preceding break and then
// overruns the line. The next write trims that leading break, and token puts blanks on both sides
// of its text.
TEST(TextTextWriter, OverlongTextsOverrunAndLeadingBreakIsTrimmedLater) {
  TextWriter w;
  w.write(std::string(90, 'n'));  // overflows the empty line: starts with a break
  EXPECT_EQ(w.buffer(), "\n" + std::string(90, 'n'));
  EXPECT_EQ(w.column(), 90u);
  w.write("z");  // trims both ends, which removes the leading break again
  EXPECT_EQ(w.buffer(), std::string(90, 'n') + "\nz");
  w.token("<=");
  EXPECT_EQ(w.buffer(), std::string(90, 'n') + "\nz <= ");
}

// The column counts bytes, so the 26 characters already stand at column 78 and the blank at 79.
// Counting characters instead would have left room for "ab".
TEST(TextTextWriter, CountsBytesNotCharacters) {
  TextWriter w;
  const std::string quote = "\xE2\x80\x98";  // 3 bytes
  std::string name;
  for (int i = 0; i < 26; ++i) name += quote;  // 78 bytes, 26 characters
  w.write(name);
  w.space();
  w.write("ab");  // 79 + 2 > 80
  EXPECT_EQ(w.buffer(), name + "\nab");
}

}  // namespace
