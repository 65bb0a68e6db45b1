#include "util/chacha.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

// Expected streams and draws below come from tests/python/chacha_reference.py.

namespace ov::util {
namespace {

// Words taken from the stream so far: draws must use exactly the words the
// reference uses, or every later value shifts.
std::uint32_t word_after(ChaCha12 rng) { return rng.next_u32(); }
std::uint32_t stream_word(std::uint64_t seed, int index) {
  ChaCha12 rng = ChaCha12::from_seed(seed);
  for (int i = 0; i < index; ++i) rng.next_u32();
  return rng.next_u32();
}

TEST(ChaCha, BlockFunctionMatchesTheRfc8439TestVectorAtTwentyRounds) {
  // RFC 8439, 2.3.2: key 00:01:..:1f, nonce 00:00:00:09:00:00:00:4a:00:00:00:00, block count 1.
  std::array<std::uint8_t, 32> key_bytes;
  for (std::size_t i = 0; i < key_bytes.size(); ++i) key_bytes[i] = static_cast<std::uint8_t>(i);
  const ChaChaBlock expected = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
  EXPECT_EQ(chacha_block(key_from_bytes(key_bytes), {1, 0x09000000, 0x4a000000, 0}, 20), expected);
}

TEST(ChaCha, TwelveRoundStreamOfTheZeroKey) {
  ChaCha12 rng(ChaChaKey{});
  // The keystream bytes 9b f4 9a 6a 07 55 f9 53 ... read as little-endian words.
  const std::vector<std::uint32_t> expected = {0x6a9af49b, 0x53f95507, 0x12ce1f81, 0xd583265f};
  std::vector<std::uint32_t> got;
  for (std::size_t i = 0; i < expected.size(); ++i) got.push_back(rng.next_u32());
  EXPECT_EQ(got, expected);
}

TEST(ChaCha, SeedExpansion) {
  struct Case {
    std::uint64_t seed;
    ChaChaKey key;
  };
  const Case cases[] = {
      {0, {0xf973f2ec, 0x45cdb581, 0x7346f087, 0xad6cad06, 0xe3a3d0d0, 0x67e71733, 0x72ea9bf2, 0xfe7d8ad7}},
      {42, {0x7ba18fa4, 0x0a3d3258, 0xcca1b8ea, 0xb8140169, 0x75c88c2b, 0x54f7b418, 0xa16e448d, 0xf220dfe4}},
      {~0ULL,
       {0xe392472f, 0x102810d6, 0x952d5435, 0x435ef92c, 0x7b34e99a, 0x37c5dd03, 0xb0c77a63, 0x3e612043}},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_seed(c.seed), c.key) << c.seed;
}

TEST(ChaCha, SeededStreamAndAWideDrawAcrossABlockBoundary) {
  ChaCha12 rng = ChaCha12::from_seed(42);
  EXPECT_EQ(rng.next_u32(), 0x222724a2u);
  EXPECT_EQ(rng.next_u32(), 0x86cc7763u);
  for (int i = 2; i < 14; ++i) rng.next_u32();
  EXPECT_EQ(rng.next_u32(), 0x2f8eb737u);  // word 14
  // Word 15 is the low half, word 0 of the next block the high half.
  EXPECT_EQ(rng.next_u64(), 0xa11c835ed9688d9bULL);
  EXPECT_EQ(rng.next_u32(), 0x219b7e47u);
  EXPECT_EQ(stream_word(42, 17), 0x219b7e47u);
}

TEST(ChaCha, ThreadGeneratorAdvances) {
  std::array<std::uint8_t, 32> a{}, b{};
  thread_random_bytes(a.data(), a.size());
  thread_random_bytes(b.data(), b.size());
  EXPECT_NE(a, b);
  EXPECT_NE(word_after(ChaCha12::from_thread_random()), word_after(ChaCha12::from_thread_random()));
}

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(ChaCha, UniformIntegers) {
  struct Case {
    std::int64_t lo, hi;
    std::vector<std::int64_t> values;
    int words;  // taken by the values, rejected draws included
  };
  const Case cases[] = {
      {0, 1, {0, 0, 0, 1, 0, 1, 0, 0}, 16},
      {3, 3, {3, 3, 3}, 6},
      {-5, 5, {-5, -2, -4, 0, -3, 5, -4, -3}, 16},
      // The full range: raw draws.
      {kMin, kMax, {559256596868823998, 5664742077951270790, 2631283358781127885}, 6},
      // Half the full range: each draw shifted right by one.
      {0, kMax, {279628298434411999, 2832371038975635395, 1315641679390563942}, 6},
      // range 2^63 + 1 rejects about half the draws.
      {-1,
       kMax,
       {1315641679390563941, 8772637861642515951, 1154956072426523602, 5892592902378330984, 190246137714806785,
        3448551956298011494, 5237102643912747711, 4624427549771929280},
       38},
  };
  for (const Case& c : cases) {
    ChaCha12 rng = ChaCha12::from_seed(7);
    const UniformInt dist(c.lo, c.hi);
    std::vector<std::int64_t> got;
    for (std::size_t i = 0; i < c.values.size(); ++i) got.push_back(dist.draw(rng));
    EXPECT_EQ(got, c.values) << c.lo << ".." << c.hi;
    EXPECT_EQ(word_after(rng), stream_word(7, c.words)) << c.lo << ".." << c.hi;
  }
}

TEST(ChaCha, UniformReals) {
  constexpr double kBig = std::numeric_limits<double>::max();
  struct Case {
    double lo, hi, scale;
    std::vector<double> values;
  };
  const Case cases[] = {
      {0.0, kBig, kBig, {1.1625517236986116e+308, 6.542492460584146e+306, 1.350931259105702e+308}},
      {-2.5, 7.25, 9.750000000000002, {3.8052359083129046, -2.145160232001548, 4.8269344588610235, 3.6553685864908205}},
      {1.5, 1.5, 0.0, {1.5, 1.5}},
      {0.0, 1.0, 1.0000000000000002, {0.6466908623910671, 0.036393822358815615, 0.7514804573190794}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(UniformReal::check(c.lo, c.hi), UniformReal::Refusal::None);
    ChaCha12 rng = ChaCha12::from_seed(9);
    const UniformReal dist(c.lo, c.hi);
    EXPECT_EQ(dist.scale(), c.scale);
    std::vector<double> got;
    for (std::size_t i = 0; i < c.values.size(); ++i) got.push_back(dist.draw(rng));
    EXPECT_EQ(got, c.values) << c.lo << ".." << c.hi;
    EXPECT_EQ(word_after(rng), stream_word(9, 2 * static_cast<int>(c.values.size())));
  }
}

TEST(ChaCha, UniformRealRefusals) {
  constexpr double kBig = std::numeric_limits<double>::max();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  using R = UniformReal::Refusal;
  EXPECT_EQ(UniformReal::check(3.0, 2.0), R::EmptyRange);
  EXPECT_EQ(UniformReal::check(kNan, 1.0), R::EmptyRange);
  EXPECT_EQ(UniformReal::check(0.0, kNan), R::EmptyRange);
  EXPECT_EQ(UniformReal::check(-kBig, kBig), R::NonFiniteRange);
  EXPECT_EQ(UniformReal::check(-1.0, kBig), R::None);
}

}  // namespace
}  // namespace ov::util
