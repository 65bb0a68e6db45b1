/*
 * Implements the ChaCha block function, the ChaCha12 generator built on it, and the per-thread
 * generator. ChaCha12 keeps its input state (constants, key, block counter) and one buffered
 * output block. next_u32 hands out that block's words in order and calls refill once all 16 are
 * used; refill computes the next block and advances the 64-bit counter. next_u64 and fill_bytes
 * draw only through next_u32. ThreadRandom passes each draw through a thread_local state that
 * rekeys from the system source once its word budget is spent.
 */
#include "util/chacha.hpp"

#include <cstring>
#include <optional>

#include "util/random.hpp"

namespace ov::util {

namespace {

// n is only ever 16, 12, 8 or 7 here, so neither shift reaches 32.
constexpr std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void quarter_round(ChaChaBlock& x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 7);
}

std::uint32_t load_le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

}  // namespace

ChaChaBlock chacha_block(const ChaChaBlock& input, int rounds) {
  ChaChaBlock x = input;
  // Each pass is two rounds, four column quarter-rounds then four diagonal ones, so 12 rounds run
  // 6 passes; an odd count is rounded up to the next even one.
  for (int r = 0; r < rounds; r += 2) {
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  for (std::size_t i = 0; i < 16; ++i) x[i] += input[i];
  return x;
}

ChaCha12::ChaCha12(const std::array<std::uint8_t, 32>& key) {
  input_[0] = 0x61707865;
  input_[1] = 0x3320646e;
  input_[2] = 0x79622d32;
  input_[3] = 0x6b206574;
  // Words 12 to 15 keep their zero initial value, so the counter starts at block 0 and the stream
  // number is 0.
  for (std::size_t i = 0; i < 8; ++i) input_[4 + i] = load_le32(key.data() + 4 * i);
}

void ChaCha12::refill() {
  block_ = chacha_block(input_, 12);
  // The counter advances after the block is made, so the first block uses counter 0; a wrap of
  // word 12 carries into word 13, making one 64-bit counter.
  if (++input_[12] == 0) ++input_[13];
  next_word_ = 0;
}

std::uint32_t ChaCha12::next_u32() {
  // next_word_ starts at 16, so the first draw computes the first block lazily.
  if (next_word_ == 16) refill();
  return block_[next_word_++];
}

std::uint64_t ChaCha12::next_u64() {
  const std::uint64_t lo = next_u32();
  const std::uint64_t hi = next_u32();
  return (hi << 32) | lo;
}

void ChaCha12::fill_bytes(void* out, std::size_t len) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (len > 0) {
    const std::uint32_t w = next_u32();
    const std::size_t n = len < 4 ? len : 4;
    // Low byte first: len 6 takes two words, writes 4 bytes then 2, and drops the top two bytes of
    // the second word.
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(w >> (8 * i));
    p += n;
    len -= n;
  }
}

namespace {

constexpr std::size_t kReseedAfterBytes = 64 * 1024;

struct ThreadState {
  std::optional<ChaCha12> rng;
  std::size_t words_left = 0;

  ChaCha12& ready(std::size_t words) {
    // The budget is checked before a draw, so one draw may overrun it.
    if (!rng || words_left == 0) {
      std::array<std::uint8_t, 32> key{};
      system_random_bytes(key.data(), key.size());
      rng.emplace(key);
      // 64 KiB of output is 16384 words.
      words_left = kReseedAfterBytes / 4;
    }
    // Saturating subtraction: with 3 words left, a 10-word draw still comes from this key and
    // leaves 0, so the next draw rekeys.
    words_left -= words < words_left ? words : words_left;
    return *rng;
  }
};

// Trivially destructible, so it stays usable to the thread's last moment.
thread_local ThreadState t_state;

}  // namespace

std::uint32_t ThreadRandom::next_u32() { return t_state.ready(1).next_u32(); }
std::uint64_t ThreadRandom::next_u64() { return t_state.ready(2).next_u64(); }

void ThreadRandom::fill_bytes(void* out, std::size_t len) {
  // Rounds up to whole words, matching what fill_bytes consumes: len 5 charges 2 words.
  t_state.ready((len + 3) / 4).fill_bytes(out, len);
}

}  // namespace ov::util
