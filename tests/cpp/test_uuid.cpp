/*
 * Tests a 128-bit UUID held as high and low 64-bit halves: its hex, hyphenated and decimal texts,
 * byte order, version and variant fields, random version-4 creation, and ordering. The halves are
 * big-endian, so hi holds the first eight bytes and decides order first. Decimal output converts
 * the full 128-bit number.
 */
#include "util/uuid.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace ov::util {
namespace {

// The decimal texts cover zero, each half alone and both halves full. The high half counts in
// multiples of 2^64, so Uuid(1, 0) is 18446744073709551616.
TEST(Uuid, KnownValueTexts) {
  // Python: uuid.UUID("550e8400-e29b-41d4-a716-446655440000").int
  const Uuid u(0x550e8400e29b41d4ULL, 0xa716446655440000ULL);
  EXPECT_EQ(u.hyphenated(), "550e8400-e29b-41d4-a716-446655440000");
  EXPECT_EQ(u.hex(), "550e8400e29b41d4a716446655440000");
  EXPECT_EQ(u.decimal(), "113059749145936325402354257176981405696");
  EXPECT_EQ(u.version(), 4u);
  EXPECT_EQ(u.variant_bits(), 2u);

  EXPECT_EQ(Uuid().decimal(), "0");
  EXPECT_EQ(Uuid().hyphenated(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(Uuid(0, 1).decimal(), "1");
  EXPECT_EQ(Uuid(1, 0).decimal(), "18446744073709551616");
  EXPECT_EQ(Uuid(0, ~0ULL).decimal(), "18446744073709551615");
  EXPECT_EQ(Uuid(~0ULL, ~0ULL).decimal(), "340282366920938463463374607431768211455");
  EXPECT_EQ(Uuid(~0ULL, ~0ULL).hyphenated(), "ffffffff-ffff-ffff-ffff-ffffffffffff");
  // 10^38 = 0x4b3b4ca85a86c47a098a224000000000
  EXPECT_EQ(Uuid(0x4b3b4ca85a86c47aULL, 0x098a224000000000ULL).decimal(),
            "100000000000000000000000000000000000000");

  // The append forms add to the end of an existing string and keep its prefix.
  std::string out = "id=";
  u.append_decimal(out);
  out += ' ';
  u.append_hyphenated(out);
  EXPECT_EQ(out, "id=113059749145936325402354257176981405696 550e8400-e29b-41d4-a716-446655440000");
}

// Bytes 0 to 15 fill hi from byte 0 and lo from byte 8. value() joins them with hi in the upper 64
// bits, and from_u128 and to_bytes invert this.
TEST(Uuid, BytesAreBigEndian) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const Uuid u = Uuid::from_bytes(bytes);
  EXPECT_EQ(u.hi(), 0x0001020304050607ULL);
  EXPECT_EQ(u.lo(), 0x08090a0b0c0d0e0fULL);
  EXPECT_EQ(u.to_bytes(), bytes);
  EXPECT_EQ(static_cast<std::uint64_t>(u.value() >> 64), u.hi());
  EXPECT_EQ(static_cast<std::uint64_t>(u.value()), u.lo());
  EXPECT_EQ(Uuid::from_u128(u.value()), u);

  // Python: uuid.UUID(bytes=bytes(range(16)), version=4)
  const Uuid v4 = Uuid::v4_from_random_bytes(bytes);
  EXPECT_EQ(v4.hyphenated(), "00010203-0405-4607-8809-0a0b0c0d0e0f");
  EXPECT_EQ(v4.decimal(), "5233100606545046729231089879813647");
}

// All-ones and all-zeros input show that the version and variant bits are forced whatever the
// random bytes hold. Ones give 4 and b in those positions, zeros give 4 and 8.
TEST(Uuid, VersionAndVariantBitsOverwriteRandomBits) {
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  const Uuid a = Uuid::v4_from_random_bytes(ones);
  EXPECT_EQ(a.hyphenated(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  std::array<std::uint8_t, 16> zeros{};
  const Uuid b = Uuid::v4_from_random_bytes(zeros);
  EXPECT_EQ(b.hyphenated(), "00000000-0000-4000-8000-000000000000");
  // Bits 76..79 hold 4 and bits 62..63 hold binary 10.
  EXPECT_EQ(static_cast<unsigned>((b.value() >> 76) & 0xF), 4u);
  EXPECT_EQ(static_cast<unsigned>((b.value() >> 62) & 0x3), 2u);
}

// All 2000 new values must be distinct and carry version 4 and variant 2. Their lowest bit must be
// set in more than 800 and clear in more than 800 of them.
TEST(Uuid, NewV4) {
  std::set<Uuid> seen;
  std::array<int, 2> bit_counts{};
  for (int i = 0; i < 2000; ++i) {
    const Uuid u = Uuid::new_v4();
    EXPECT_EQ(u.version(), 4u);
    EXPECT_EQ(u.variant_bits(), 2u);
    const std::string h = u.hyphenated();
    ASSERT_EQ(h.size(), 36u);
    EXPECT_EQ(h[14], '4');
    EXPECT_TRUE(h[19] == '8' || h[19] == '9' || h[19] == 'a' || h[19] == 'b') << h;
    EXPECT_TRUE(seen.insert(u).second) << h;
    bit_counts[u.lo() & 1] += 1;
  }
  // The random bits are not stuck.
  EXPECT_GT(bit_counts[0], 800);
  EXPECT_GT(bit_counts[1], 800);
}

// Ordering compares hi first and lo second, which matches comparing the 128-bit numbers.
TEST(Uuid, OrderIsNumeric) {
  EXPECT_LT(Uuid(0, ~0ULL), Uuid(1, 0));
  EXPECT_LT(Uuid(1, 0), Uuid(1, 1));
  EXPECT_EQ(Uuid(3, 4), Uuid(3, 4));
  EXPECT_NE(Uuid(3, 4), Uuid(4, 3));
  EXPECT_EQ(Uuid(2, 5) <=> Uuid(2, 5), std::strong_ordering::equal);
  EXPECT_EQ(Uuid(2, 5) <=> Uuid(1, 9), std::strong_ordering::greater);
}

}  // namespace
}  // namespace ov::util
