#include <gtest/gtest.h>

#include <string>

#include "hashing/fx_hash.hpp"

namespace {

using namespace ov::hashing;

// Reference byte hash written straight from the definition, for lengths
// across every branch (0, 1-3, 4-7, 8-16, block loop with overlapping tail).
std::uint64_t reference_mix(std::uint64_t a, std::uint64_t b) {
  unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
}

TEST(FxByteHash, HandComputedBranches) {
  const std::uint64_t s0 = 0x243f6a8885a308d3ULL, s1 = 0x13198a2e03707344ULL;
  EXPECT_EQ(fx_byte_hash(""), reference_mix(s0, s1));
  // n = 3: s0 ^= b[0]; s1 ^= b[2] << 8 | b[1].
  EXPECT_EQ(fx_byte_hash("abc"),
            reference_mix(s0 ^ 'a', s1 ^ ((std::uint64_t{'c'} << 8) | 'b')) ^ 3);
  // n = 5: 32-bit little-endian words at 0 and 1.
  EXPECT_EQ(fx_byte_hash("model"),
            reference_mix(s0 ^ 0x65646f6dULL, s1 ^ 0x6c65646fULL) ^ 5);
  // n = 17: one block, then the words at 1 and 9.
  const std::string s17 = "0123456789abcdefg";
  const std::uint64_t w0 = 0x3736353433323130ULL, w8 = 0x6665646362613938ULL;
  const std::uint64_t w1 = 0x3837363534333231ULL, w9 = 0x6766656463626139ULL;
  const std::uint64_t t = reference_mix(s0 ^ w0, 0xa4093822299f31d0ULL ^ w8);
  EXPECT_EQ(fx_byte_hash(s17), reference_mix(s1 ^ w1, t ^ w9) ^ 17);
  // n = 16 is still the short branch; n = 32 runs exactly one block.
  EXPECT_EQ(fx_byte_hash(s17.substr(0, 16)), reference_mix(s0 ^ w0, s1 ^ w8) ^ 16);
  const std::string s32 = "0123456789abcdefghijklmnopqrstuv";
  const std::uint64_t w16 = 0x6e6d6c6b6a696867ULL, w24 = 0x767574737271706fULL;
  EXPECT_EQ(fx_byte_hash(s32), reference_mix(s1 ^ w16, t ^ w24) ^ 32);
}

TEST(FxHasher, FeedingAndFinish) {
  FxHasher h;
  h.write_u64(2);
  EXPECT_EQ(h.state(), 2 * kFxMultiplier);
  FxHasher names;
  names.write_name("m");
  FxHasher manual;
  manual.write_u64(1);
  manual.write_u64(fx_byte_hash("m"));
  EXPECT_EQ(names.state(), manual.state());
  // 0.0 and -0.0 feed different bits.
  FxHasher a, b;
  a.write_f64(0.0);
  b.write_f64(-0.0);
  EXPECT_NE(a.finish(), b.finish());
  FxHasher one;
  one.write_u64(1);
  EXPECT_EQ(one.finish(), (kFxMultiplier << 26) | (kFxMultiplier >> 38));
}

}  // namespace
