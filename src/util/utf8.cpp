/*
 * Decodes, validates, encodes and measures UTF-8. decode_utf8 is the strict decoder.
 * find_utf8_fault steps through a text with it, skipping ASCII eight bytes at a time, and reports
 * the first bad sequence in the form utf8_fault_text turns into a message. The length, prefix and
 * sequence-start helpers look only at continuation bytes.
 */
#include "util/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace ov::util {

Utf8Step decode_utf8(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t c;
  // The allowed range of the second byte excludes overlong forms (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // The returned length counts the bytes read so far, lead included. For E2 82 41, k is 2 at the
    // 41, so the step covers E2 82; when the text ends at k, the same count runs to the end.
    if (i + k >= s.size()) return {kReplacementCharacter, k, false};
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) return {kReplacementCharacter, k, false};
    c = (c << 6) | (b & 0x3F);
    // Only the first continuation byte has the narrowed range, and every later one takes 80 to BF.
    lo = 0x80;
    hi = 0xBF;
  }
  return {c, need + 1, true};
}

std::optional<Utf8Fault> find_utf8_fault(std::string_view s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs are the common case: step over them eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      // A set top bit anywhere in the word means at least one of the eight bytes is not ASCII.
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    // The short tail (most names are shorter than eight bytes) byte by byte.
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i >= n) break;
    const Utf8Step step = decode_utf8(s, i);
    if (!step.valid) {
      // A lead byte whose well-formed start runs to the end could go on.
      const auto lead = static_cast<unsigned char>(s[i]);
      // For a text ending in E2 82, the step reads to the end, so error_len 0 marks the sequence
      // as incomplete rather than invalid.
      const bool cut = lead >= 0xC2 && lead <= 0xF4 && i + step.length == n;
      return Utf8Fault{i, cut ? 0 : step.length};
    }
    i += step.length;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view s) { return !find_utf8_fault(s).has_value(); }

std::string utf8_fault_text(const Utf8Fault& fault) {
  if (fault.error_len == 0) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(fault.valid_up_to);
  }
  return "invalid utf-8 sequence of " + std::to_string(fault.error_len) + " bytes from index " +
         std::to_string(fault.valid_up_to);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (char ch : s) n += !is_utf8_continuation(static_cast<unsigned char>(ch));
  return n;
}

std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // The cut backs off while the byte at it is a continuation byte, so the prefix never ends inside
  // a sequence. For 61 C3 A9 with max_bytes 2, the result is just 61.
  std::size_t end = max_bytes;
  while (end > 0 && is_utf8_continuation(static_cast<unsigned char>(s[end]))) --end;
  return s.substr(0, end);
}

std::size_t utf8_sequence_start(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  // The walk goes back at most three bytes, which is the longest run of continuation bytes after a
  // lead in well-formed text.
  while (start > 0 && end - start < 4 && is_utf8_continuation(static_cast<unsigned char>(s[start])))
    --start;
  return start;
}

}  // namespace ov::util
