// ChaCha: the block function, the ChaCha12 stream generator over a 32-byte
// key, and the calling thread's generator that every unseeded draw of the
// system shares.
//
// Stream layout: words 0-3 the constants, 4-11 the key (little-endian), 12-13
// a 64-bit block counter (low word first) starting at 0, 14-15 the stream
// number 0. Output words are taken block after block, each block's 16 words
// in order; a 64-bit draw is two consecutive words, the first the low half.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ov::util {

using ChaChaBlock = std::array<std::uint32_t, 16>;

// `rounds` single rounds (an even number: column and diagonal rounds
// alternate), then the input added word by word.
ChaChaBlock chacha_block(const ChaChaBlock& input, int rounds);

class ChaCha12 {
 public:
  explicit ChaCha12(const std::array<std::uint8_t, 32>& key);

  std::uint32_t next_u32();
  std::uint64_t next_u64();
  // Whole words in little-endian byte order; the unused bytes of the last
  // word are dropped.
  void fill_bytes(void* out, std::size_t len);

 private:
  void refill();

  ChaChaBlock input_{};
  ChaChaBlock block_{};
  std::size_t next_word_ = 16;
};

// The calling thread's ChaCha12 generator: keyed from the system random
// source on the thread's first draw and again after every 64 KiB of output.
// Draws are not reproducible. A failing random source is a fault.
class ThreadRandom {
 public:
  static std::uint32_t next_u32();
  static std::uint64_t next_u64();
  static void fill_bytes(void* out, std::size_t len);
};

}  // namespace ov::util
