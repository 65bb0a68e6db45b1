/*
 * Converts a Uuid between its two 64-bit halves and its byte, random version-4, decimal and
 * hexadecimal forms. from_bytes packs 16 bytes big-endian into hi_ and lo_, and to_bytes unpacks
 * them the same way. new_v4 fills 16 bytes from the system random source and passes them to
 * v4_from_random_bytes, which overwrites the version and variant bits. Each text form has an
 * append_ method that writes into the caller's string, and a returning method that builds a fresh
 * string through it.
 */
#include "util/uuid.hpp"

#include "util/plain_text.hpp"
#include "util/random.hpp"

namespace ov::util {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex_digits(std::string& out, std::uint64_t v, int count) {
  // Nibbles are written from the most significant one down, and only the low count nibbles of v
  // are used. For example, v = 0x1234 with count 2 takes shifts 4 and 0 and gives "34". Callers
  // can therefore pass a shifted half without masking it.
  for (int shift = (count - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(v >> shift) & 0xF];
}

}  // namespace

Uuid Uuid::from_bytes(std::span<const std::uint8_t, 16> bytes) {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  for (std::size_t i = 0; i < 8; ++i) hi = (hi << 8) | bytes[i];
  for (std::size_t i = 8; i < 16; ++i) lo = (lo << 8) | bytes[i];
  return Uuid(hi, lo);
}

Uuid Uuid::v4_from_random_bytes(std::span<const std::uint8_t, 16> bytes) {
  const Uuid raw = from_bytes(bytes);
  // Clears bits 12..15 of hi_ (bits 76..79 of the 128-bit value) and puts 4 there, so version()
  // returns 4 for any input bytes.
  const std::uint64_t hi = (raw.hi_ & ~std::uint64_t{0xF000}) | std::uint64_t{0x4000};
  // The top two bits of lo_ become binary 10, so variant_bits() returns 2 whatever the random
  // bytes held.
  const std::uint64_t lo = (raw.lo_ & ~(std::uint64_t{3} << 62)) | (std::uint64_t{2} << 62);
  return Uuid(hi, lo);
}

Uuid Uuid::new_v4() {
  std::array<std::uint8_t, 16> bytes{};
  system_random_bytes(bytes.data(), bytes.size());
  return v4_from_random_bytes(bytes);
}

std::array<std::uint8_t, 16> Uuid::to_bytes() const {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 8; ++i) {
    // Byte i takes bits 56-8i up to 63-8i of its half, so bytes[0] is the top byte of hi_. This is
    // the inverse of from_bytes.
    bytes[i] = static_cast<std::uint8_t>(hi_ >> (56 - 8 * i));
    bytes[8 + i] = static_cast<std::uint8_t>(lo_ >> (56 - 8 * i));
  }
  return bytes;
}

// The util:: qualifier selects the free function that prints a 128-bit number, not this member of
// the same name.
void Uuid::append_decimal(std::string& out) const { util::append_decimal(out, value()); }

std::string Uuid::decimal() const {
  std::string out;
  append_decimal(out);
  return out;
}

void Uuid::append_hyphenated(std::string& out) const {
  // The groups hold 8, 4, 4, 4 and 12 digits, 32 in all. The third group is the low 16 bits of
  // hi_, so the version nibble is its first digit.
  append_hex_digits(out, hi_ >> 32, 8);
  out += '-';
  append_hex_digits(out, hi_ >> 16, 4);
  out += '-';
  append_hex_digits(out, hi_, 4);
  out += '-';
  append_hex_digits(out, lo_ >> 48, 4);
  out += '-';
  append_hex_digits(out, lo_, 12);
}

std::string Uuid::hyphenated() const {
  std::string out;
  append_hyphenated(out);
  return out;
}

void Uuid::append_hex(std::string& out) const {
  append_hex_digits(out, hi_, 16);
  append_hex_digits(out, lo_, 16);
}

std::string Uuid::hex() const {
  std::string out;
  append_hex(out);
  return out;
}

}  // namespace ov::util
