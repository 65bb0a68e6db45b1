/*
 * Checks chacha_block against a fixed vector and pins how ChaCha12 lays out its output stream. The
 * generator's draws must equal the words of blocks computed directly with chacha_block, on an
 * input whose key words are built from the same 32 bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "util/chacha.hpp"

namespace {

using namespace ov::util;

// RFC 8439, section 2.3.2: the block function at 20 rounds.
TEST(ChaCha, BlockFunctionMatchesTheRfcVector) {
  const ChaChaBlock input = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504,
                             0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                             0x00000001, 0x09000000, 0x4a000000, 0x00000000};
  const ChaChaBlock expected = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
  EXPECT_EQ(chacha_block(input, 20), expected);
}

// The stream: key words little-endian, block counter from 0 in word 12,
// blocks in order, 64-bit draws low word first.
TEST(ChaCha, TwelveRoundStreamLayout) {
  std::array<std::uint8_t, 32> key{};
  // Bytes 0 to 31, read little-endian four at a time, give words 4 to 11 of the hand-built input;
  // for example, bytes 0, 1, 2, 3 give 0x03020100.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  ChaChaBlock input = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504,
                       0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                       0,          0,          0,          0};
  const ChaChaBlock first = chacha_block(input, 12);
  // Word 12 is the block counter, so setting it to 1 gives the second block the generator should
  // produce.
  input[12] = 1;
  const ChaChaBlock second = chacha_block(input, 12);

  ChaCha12 rng(key);
  // Fifteen 32-bit draws use words 0 to 14 of block 0 and leave word 15 unused.
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(rng.next_u32(), first[i]) << i;
  // The 64-bit draw crosses the block boundary: its low half is first[15] and its high half is
  // second[0], so the leftover word is not discarded.
  EXPECT_EQ(rng.next_u64(), (std::uint64_t{second[0]} << 32) | first[15]);
  std::array<std::uint8_t, 6> bytes{};
  // Six bytes use all of second[1], low byte first, and the two low bytes of second[2].
  rng.fill_bytes(bytes.data(), bytes.size());
  EXPECT_EQ(bytes[0], second[1] & 0xFF);
  EXPECT_EQ(bytes[3], second[1] >> 24);
  EXPECT_EQ(bytes[4], second[2] & 0xFF);
  // The next 32-bit draw returns second[3], so the unused upper bytes of second[2] are skipped.
  EXPECT_EQ(rng.next_u32(), second[3]);
}

}  // namespace
