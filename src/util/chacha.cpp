// Built with -ffp-contract=off: a fused multiply-add in the real draw would
// change its values.
#include "util/chacha.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "util/random.hpp"

namespace ov::util {
namespace {

constexpr std::uint32_t kConstants[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

inline void quarter_round(ChaChaBlock& s, int a, int b, int c, int d) {
  s[a] += s[b]; s[d] = std::rotl(s[d] ^ s[a], 16);
  s[c] += s[d]; s[b] = std::rotl(s[b] ^ s[c], 12);
  s[a] += s[b]; s[d] = std::rotl(s[d] ^ s[a], 8);
  s[c] += s[d]; s[b] = std::rotl(s[b] ^ s[c], 7);
}

constexpr double kUnitMax = 1.0 - 0x1p-52;  // the largest u of a real draw

}  // namespace

ChaChaBlock chacha_block(const ChaChaKey& key, const std::array<std::uint32_t, 4>& words12_15,
                         int rounds) {
  ChaChaBlock initial;
  std::memcpy(initial.data(), kConstants, sizeof kConstants);
  std::memcpy(initial.data() + 4, key.data(), sizeof key);
  std::memcpy(initial.data() + 12, words12_15.data(), sizeof words12_15);
  ChaChaBlock s = initial;
  for (int i = 0; i < rounds; i += 2) {
    quarter_round(s, 0, 4, 8, 12);
    quarter_round(s, 1, 5, 9, 13);
    quarter_round(s, 2, 6, 10, 14);
    quarter_round(s, 3, 7, 11, 15);
    quarter_round(s, 0, 5, 10, 15);
    quarter_round(s, 1, 6, 11, 12);
    quarter_round(s, 2, 7, 8, 13);
    quarter_round(s, 3, 4, 9, 14);
  }
  for (std::size_t i = 0; i < s.size(); ++i) s[i] += initial[i];
  return s;
}

ChaChaKey expand_seed(std::uint64_t seed) {
  ChaChaKey key;
  std::uint64_t s = seed;
  for (auto& word : key) {
    s = s * 0x5851F42D4C957F2DULL + 0xA17654E46FBE17F3ULL;
    const auto xorshifted = static_cast<std::uint32_t>(((s >> 18) ^ s) >> 27);
    word = std::rotr(xorshifted, static_cast<int>(s >> 59));
  }
  return key;
}

ChaChaKey key_from_bytes(const std::array<std::uint8_t, 32>& bytes) {
  ChaChaKey key;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const std::uint8_t* b = bytes.data() + 4 * i;
    key[i] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
             std::uint32_t{b[3]} << 24;
  }
  return key;
}

void ChaCha12::refill() {
  buffer_ = chacha_block(key_,
                         {static_cast<std::uint32_t>(counter_), static_cast<std::uint32_t>(counter_ >> 32), 0, 0},
                         12);
  ++counter_;
  next_ = 0;
}

ChaCha12 ChaCha12::from_thread_random() {
  std::array<std::uint8_t, 32> bytes;
  thread_random_bytes(bytes.data(), bytes.size());
  return ChaCha12(key_from_bytes(bytes));
}

void thread_random_bytes(void* buf, std::size_t len) {
  thread_local ChaCha12 generator = [] {
    std::array<std::uint8_t, 32> seed;
    system_random_bytes(seed.data(), seed.size());
    return ChaCha12(key_from_bytes(seed));
  }();
  auto* out = static_cast<std::uint8_t*>(buf);
  while (len > 0) {
    const std::uint32_t word = generator.next_u32();
    for (int i = 0; i < 4 && len > 0; ++i, --len) *out++ = static_cast<std::uint8_t>(word >> (8 * i));
  }
}

UniformInt::UniformInt(std::int64_t lo, std::int64_t hi)
    : lo_(lo), range_(static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1) {
  threshold_ = range_ == 0 ? 0 : (0 - range_) % range_;
}

std::int64_t UniformInt::draw(ChaCha12& rng) const {
  if (range_ == 0) return static_cast<std::int64_t>(rng.next_u64());
  for (;;) {
    const unsigned __int128 product = static_cast<unsigned __int128>(rng.next_u64()) * range_;
    if (static_cast<std::uint64_t>(product) >= threshold_) {
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo_) +
                                       static_cast<std::uint64_t>(product >> 64));
    }
  }
}

UniformReal::Refusal UniformReal::check(double lo, double hi) {
  if (!(hi >= lo)) return Refusal::EmptyRange;
  if (std::isinf(hi - lo)) return Refusal::NonFiniteRange;
  return Refusal::None;
}

UniformReal::UniformReal(double lo, double hi) : lo_(lo), scale_((hi - lo) / kUnitMax) {
  while (lo + scale_ * kUnitMax > hi) {
    scale_ = std::bit_cast<double>(std::bit_cast<std::uint64_t>(scale_) - 1);
  }
}

double UniformReal::draw(ChaCha12& rng) const {
  const double u = static_cast<double>(rng.next_u64() >> 12) * 0x1p-52;
  const double scaled = u * scale_;
  return scaled + lo_;
}

}  // namespace ov::util
