// A 128-bit identity that is a UUID read as a big-endian unsigned number:
// its 32-digit hexadecimal form is the UUID, so the version nibble is bits
// 76..79 and the RFC 4122 variant bits are bits 62..63.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string>

#include "util/uint128.hpp"

namespace ov::util {

class Uuid {
 public:
  constexpr Uuid() = default;  // the nil UUID, 0
  constexpr Uuid(std::uint64_t hi, std::uint64_t lo) : hi_(hi), lo_(lo) {}

  static constexpr Uuid from_u128(uint128_t value) {
    return Uuid(static_cast<std::uint64_t>(value >> 64), static_cast<std::uint64_t>(value));
  }
  // The 16 bytes as a big-endian number (byte 0 is the most significant).
  static Uuid from_bytes(std::span<const std::uint8_t, 16> bytes);

  // A random version-4 UUID: 16 bytes from the system random source with the
  // version nibble set to 4 and the variant bits to binary 10. A failure of
  // the random source is an internal fault.
  static Uuid new_v4();
  // Sets the version and variant bits of 16 random bytes (what new_v4 does).
  static Uuid v4_from_random_bytes(std::span<const std::uint8_t, 16> bytes);

  constexpr std::uint64_t hi() const { return hi_; }  // bits 64..127
  constexpr std::uint64_t lo() const { return lo_; }  // bits 0..63
  constexpr uint128_t value() const { return (static_cast<uint128_t>(hi_) << 64) | lo_; }
  std::array<std::uint8_t, 16> to_bytes() const;  // big-endian

  constexpr unsigned version() const { return static_cast<unsigned>((hi_ >> 12) & 0xF); }
  // Binary 10 for the RFC 4122 variant.
  constexpr unsigned variant_bits() const { return static_cast<unsigned>(lo_ >> 62); }

  // The number in decimal ("0" for the nil UUID, at most 39 digits).
  void append_decimal(std::string& out) const;
  std::string decimal() const;
  // Canonical lower-case hyphenated form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
  void append_hyphenated(std::string& out) const;
  std::string hyphenated() const;
  // The 32 lower-case hexadecimal digits without hyphens.
  void append_hex(std::string& out) const;
  std::string hex() const;

  friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
  // Numeric order of the 128-bit values (hi_ is compared first).
  friend constexpr std::strong_ordering operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::uint64_t hi_ = 0;
  std::uint64_t lo_ = 0;
};

}  // namespace ov::util
