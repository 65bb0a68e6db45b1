// Byte-string helpers shared by the serializer tests.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "serializer/wire.hpp"

namespace ser_test {

using ov::ser::wire::Bytes;
using ov::ser::wire::ByteView;

// "08 01 12" to bytes; blanks are ignored.
inline Bytes hex(std::string_view text) {
  // hi holds the first digit of a pending pair, or -1 when none is pending. Each two digits form
  // one byte: "0 8" gives 0x08, because blanks are skipped. A lone final digit is dropped.
  Bytes out;
  int hi = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int v =
        std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::string to_hex(ByteView b) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) out += ' ';
    // Bytes come out as upper-case digit pairs separated by single spaces. An empty view gives "".
    out += digits[b[i] >> 4];
    out += digits[b[i] & 15];
  }
  return out;
}

inline Bytes concat(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes str_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The eight little-endian bytes of a double, as hex text.
inline std::string f64hex(double d) {
  // memcpy reads the double's bit pattern, and the loop emits the lowest byte first whatever the
  // host order. The one space on each side lets the text be spliced between other hex text. For
  // example, 1.0 gives " 00 00 00 00 00 00 F0 3F ".
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  Bytes b;
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  std::string out = " ";
  out += to_hex(b);
  out += ' ';
  return out;
}

}  // namespace ser_test
