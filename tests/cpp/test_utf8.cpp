/*
 * Tests the UTF-8 helpers: one-step decoding, whole-text validation, locating the first fault with
 * its message, encoding, and counting, cutting and finding sequence starts. Decoding is strict.
 * Overlong forms, surrogates, values above the largest scalar and stray continuation bytes each
 * yield an invalid step carrying the replacement character. A truncated but otherwise well-formed
 * start is taken as one step of its own length.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "util/utf8.hpp"

namespace {

using namespace ov::util;

// Each case checks only the step at index 0 plus the whole text. So a case starting with eight
// ASCII letters has a valid first step while a later byte still makes the whole text invalid.
TEST(Utf8, DecodesStrictlyAndStepsOverMalformedInput) {
  struct Case {
    std::string_view bytes;
    char32_t scalar;     // of the first step
    std::size_t length;  // of the first step
    bool valid;          // the first step
    bool whole_valid;    // the whole text
  };
  // Invalid steps carry this scalar instead of any decoded value.
  constexpr char32_t kBad = kReplacementCharacter;
  const Case cases[] = {
      {"a", U'a', 1, true, true},
      {"\xC3\xA9", U'\u00E9', 2, true, true},
      {"\xE2\x82\xAC", U'\u20AC', 3, true, true},
      {"\xF0\x9D\x84\x9E", U'\U0001D11E', 4, true, true},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true, true},
      {"\xEE\x80\x80", U'\uE000', 3, true, true},
      {"abcdefgh\xC3\xA9", U'a', 1, true, true},
      // Overlong forms.
      {"\xC0\x80", kBad, 1, false, false},
      {"\xC1\xBF", kBad, 1, false, false},
      {"\xE0\x80\x80", kBad, 1, false, false},
      {"\xF0\x80\x80\x80", kBad, 1, false, false},
      // Surrogates and values above U+10FFFF.
      {"\xED\xA0\x80", kBad, 1, false, false},
      {"\xF4\x90\x80\x80", kBad, 1, false, false},
      {"\xF5\x80\x80\x80", kBad, 1, false, false},
      {"\xFF", kBad, 1, false, false},
      // Truncated: the well-formed start is taken as one step.
      {"\xE2\x82", kBad, 2, false, false},
      {"\xE2\x82x", kBad, 2, false, false},
      {"\xF0\x9D\x84", kBad, 3, false, false},
      // Stray continuation bytes.
      {"\x80", kBad, 1, false, false},
      {"\xBF\x80", kBad, 1, false, false},
      {"abcdefgh\xFF", U'a', 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const Utf8Step step = decode_utf8(c.bytes, 0);
    EXPECT_EQ(step.scalar, c.scalar);
    EXPECT_EQ(step.length, c.length);
    EXPECT_EQ(step.valid, c.valid);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.whole_valid);
  }
}

// Expected values agree with Python's bytes.decode (start, end - start; "unexpected end of data" is incomplete).
TEST(Utf8, FaultsAreFoundWithTheirStandardText) {
  struct Case {
    std::string_view bytes;
    const char* text;  // null: well-formed
  };
  // A sequence cut off by the end of the text is an incomplete fault. One cut off by a
  // non-continuation byte is an invalid sequence whose length counts the well-formed start.
  // Indexes are byte offsets: ten letters plus a three-byte sequence put the bad lead byte of the
  // long case at 13.
  const Case cases[] = {
      {"", nullptr},
      {"abc\xE2\x82\xAC", nullptr},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC3\xA9" "ab\xFF", "invalid utf-8 sequence of 1 bytes from index 4"},
      {"\xF5", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9D\x84x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"abcdefghij\xE2\x82\xAC\xC3(", "invalid utf-8 sequence of 1 bytes from index 13"},
      {"\xC3", "incomplete utf-8 byte sequence from index 0"},
      {"a\xE2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"\xF0\x9D\x84", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const std::optional<Utf8Fault> fault = find_utf8_fault(c.bytes);
    // A fault must be found exactly when a message is expected; ASSERT ends the case before a
    // missing fault's text would be read.
    ASSERT_EQ(fault.has_value(), c.text != nullptr);
    if (fault) {
      EXPECT_EQ(utf8_fault_text(*fault), c.text);
    }
  }
}

// The round trip covers one-, two-, three- and four-byte encodings, including scalar zero and the
// largest scalar. The decoded length must equal the number of bytes appended.
TEST(Utf8, EncodesEveryLength) {
  for (char32_t c : {U'\0', U'a', U'\u00E9', U'\u2018', U'\U0001D11E', U'\U0010FFFF'}) {
    std::string out;
    append_utf8(out, c);
    const Utf8Step step = decode_utf8(out, 0);
    EXPECT_TRUE(step.valid);
    EXPECT_EQ(step.scalar, c);
    EXPECT_EQ(step.length, out.size());
  }
}

TEST(Utf8, LengthsAndCutsNeverSplitACharacter) {
  // "│" and "‘" are three bytes each.
  EXPECT_EQ(utf8_length("\xE2\x94\x82x"), 2u);
  // A four-byte sequence still counts as one character.
  EXPECT_EQ(utf8_length("\xF0\x9D\x84\x9E"), 1u);
  // Malformed bytes count unless they continue a sequence.
  EXPECT_EQ(utf8_length("\xE2\x82"), 1u);
  EXPECT_EQ(utf8_length("\xFFx\x80"), 2u);
  // utf8_prefix takes a byte budget and ends at the last whole character inside it. With 2 bytes
  // the three-byte character after "a" does not fit, but with 4 it does. A budget beyond the text
  // returns all of it, and 0 returns nothing.
  EXPECT_EQ(utf8_prefix("a\xE2\x80\x98z", 2), "a");
  EXPECT_EQ(utf8_prefix("a\xE2\x80\x98z", 4), "a\xE2\x80\x98");
  EXPECT_EQ(utf8_prefix("abc", 10), "abc");
  EXPECT_EQ(utf8_prefix("abc", 0), "");
  // utf8_sequence_start steps back from an index to the start of the sequence before it. From the
  // end of the four-byte character after "a" it returns 1, and from the end of "ab" it returns the
  // last byte.
  EXPECT_EQ(utf8_sequence_start("a\xF0\x9D\x84\x9E", 5), 1u);
  EXPECT_EQ(utf8_sequence_start("ab", 2), 1u);
  // A sequence is at most four bytes long.
  EXPECT_EQ(utf8_sequence_start("a\x80\x80\x80\x80", 5), 1u);
}

}  // namespace
