#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/name_order.hpp"

namespace {

using ov::core::name_head;
using ov::core::sort_by_name;

struct Item {
  std::uint64_t head;
  std::string name;
};

// Names drawn from a few bytes, NUL and bytes past 0x7f among them, of 0 to
// 12 bytes, half of them after one 8-byte prefix: many end within their
// first eight bytes or share them.
std::vector<std::string> names(std::size_t count, unsigned seed) {
  const std::string alphabet{"a\0b\x7f\x80\xff", 6};
  const std::string prefix{"ab\0\x80" "a\xff\0b", 8};
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  while (out.size() < count) {
    std::string s(rng() % 13, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    if (rng() % 2) s = prefix + s.substr(0, 4);
    if (std::ranges::find(out, s) == out.end()) out.push_back(std::move(s));
  }
  return out;
}

class SortByName : public ::testing::TestWithParam<std::size_t> {};

// Both paths (a comparison sort for few items, the radix sort on heads for
// many) give std::string's byte order.
TEST_P(SortByName, GivesByteOrder) {
  std::vector<std::string> expected = names(GetParam(), 7);
  std::vector<Item> items;
  for (const std::string& s : expected) items.push_back({name_head(s), s});
  std::ranges::sort(expected);
  sort_by_name(items, [](const Item& i) -> std::string_view { return i.name; });
  std::vector<std::string> got;
  for (const Item& i : items) got.push_back(i.name);
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SortByName, ::testing::Values(0, 1, 40, 255, 256, 3000));

TEST(NameHead, BigEndianZeroPadded) {
  EXPECT_EQ(name_head(""), 0u);
  EXPECT_EQ(name_head("a"), 0x6100000000000000u);
  EXPECT_EQ(name_head("abcdefghij"), name_head("abcdefgh"));
  EXPECT_EQ(name_head(std::string_view("a\0", 2)), name_head("a"));
  EXPECT_LT(name_head("a\x7f"), name_head("a\x80"));
}

}  // namespace
