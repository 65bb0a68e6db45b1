// The ChaCha stream generator behind random samples, and the two uniform
// draws made from it.
//
// Layout: words 0-3 the constants, 4-11 the key, 12-13 a 64-bit block counter
// (low word first), 14-15 a 64-bit stream number. The stream is the output
// words of blocks 0, 1, 2, ... in order; a 32-bit draw is the next word, a
// 64-bit draw the next two (the first is the low half), also across a block
// boundary. A given key always yields the same stream, so a seeded stream is
// reproducible bit for bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ov::util {

using ChaChaKey = std::array<std::uint32_t, 8>;
using ChaChaBlock = std::array<std::uint32_t, 16>;

// One block: the state built from the key and words 12-15, after `rounds`
// rounds (even: each double round is a column and a diagonal round), added
// word by word to the state it started from.
ChaChaBlock chacha_block(const ChaChaKey& key, const std::array<std::uint32_t, 4>& words12_15,
                         int rounds);

// The key of a 64-bit seed: eight PCG32 outputs, the state advanced before
// each output (the multiplier and increment of PCG32's default stream).
ChaChaKey expand_seed(std::uint64_t seed);

// 32 bytes as key words, little-endian.
ChaChaKey key_from_bytes(const std::array<std::uint8_t, 32>& bytes);

// ChaCha with 12 rounds, stream number 0, counter from 0.
class ChaCha12 {
 public:
  explicit ChaCha12(const ChaChaKey& key) : key_(key) {}
  static ChaCha12 from_seed(std::uint64_t seed) { return ChaCha12(expand_seed(seed)); }
  // Keyed by 32 bytes of the calling thread's generator, which advances.
  static ChaCha12 from_thread_random();

  std::uint32_t next_u32() {
    if (next_ == buffer_.size()) refill();
    return buffer_[next_++];
  }
  std::uint64_t next_u64() {
    const std::uint64_t low = next_u32();
    return low | (std::uint64_t{next_u32()} << 32);
  }

 private:
  void refill();

  ChaChaKey key_;
  std::uint64_t counter_ = 0;
  ChaChaBlock buffer_{};
  std::size_t next_ = buffer_.size();
};

// Fills `buf` from the calling thread's own ChaCha12, keyed once per thread
// from the system random source and advanced by every use: threads never
// share its state.
void thread_random_bytes(void* buf, std::size_t len);

// Uniform integers of [lo, hi] (lo <= hi, the caller checks): a 64-bit draw
// x gives hi128(x * range) when lo64(x * range) is not below
// (2^64 - range) mod range, else the draw is repeated. The full range of
// int64 takes each 64-bit draw as it is.
class UniformInt {
 public:
  UniformInt(std::int64_t lo, std::int64_t hi);
  std::int64_t draw(ChaCha12& rng) const;

 private:
  std::int64_t lo_;
  std::uint64_t range_;      // hi - lo + 1 modulo 2^64; 0 is the full range
  std::uint64_t threshold_;  // draws whose low product half lies below are rejected
};

// Uniform floats of [lo, hi]: u * scale + lo with u = (x >> 12) * 2^-52 of a
// 64-bit draw x, the product and the sum rounded one at a time. The scale is
// the largest float with lo + scale * (1 - 2^-52) <= hi, so no value exceeds hi.
class UniformReal {
 public:
  enum class Refusal { None, EmptyRange, NonFiniteRange };
  // EmptyRange unless hi >= lo (NaN included); NonFiniteRange when hi - lo
  // overflows.
  static Refusal check(double lo, double hi);
  // Requires check(lo, hi) == Refusal::None.
  UniformReal(double lo, double hi);
  double draw(ChaCha12& rng) const;
  double scale() const { return scale_; }

 private:
  double lo_;
  double scale_;
};

}  // namespace ov::util
