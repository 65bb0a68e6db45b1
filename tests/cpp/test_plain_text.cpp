#include <gtest/gtest.h>

#include <string>

#include "util/plain_text.hpp"

namespace {

using namespace ov::util;

TEST(PlainText, TrimUsesUnicodeWhiteSpace) {
  // U+3000, U+00A0, U+2029 and ASCII blanks are white space; U+2018 is not.
  EXPECT_EQ(trim_view("\xE3\x80\x80 x y\xC2\xA0\n\xE2\x80\xA9"), "x y");
  EXPECT_EQ(trim_view("\xE2\x80\x98 "), "\xE2\x80\x98");
  EXPECT_EQ(trim_view(" \t "), "");
  // An overlong form of a blank is no white space.
  EXPECT_EQ(trim_view("\xC0\xA0x\xE0\x80\xA0"), "\xC0\xA0x\xE0\x80\xA0");
  std::string s = "\n  ab  \n  ";
  trim_in_place(s);
  EXPECT_EQ(s, "ab");
}

}  // namespace
