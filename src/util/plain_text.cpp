/*
 * Finds Unicode White_Space at a byte offset, forwards or backwards, and decodes only bytes of
 * 0x80 and above. The two trims are built on those finders. The decimal writers format an integer
 * into a stack buffer and then append it to the caller's string.
 */
#include "util/plain_text.hpp"

#include <charconv>

#include "util/utf8.hpp"

namespace ov::util {

namespace {

bool is_white_space(char32_t c) {
  // The values 0x85 and 0xA0 are only reached as decoded scalars, because the byte path in
  // whitespace_at passes only values below 0x80 to this check.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::size_t whitespace_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  // ASCII without decoding: the readers of model files call this per byte.
  if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) return is_white_space(b) ? 1 : 0;
  const Utf8Step step = decode_utf8(s, i);
  return step.valid && is_white_space(step.scalar) ? step.length : 0;
}

std::size_t whitespace_before(std::string_view s, std::size_t end) {
  if (end == 0 || end > s.size()) return 0;
  if (static_cast<unsigned char>(s[end - 1]) < 0x80) return whitespace_at(s, end - 1);
  // When the last byte is not ASCII, the code walks back to the sequence's lead byte. It counts
  // the sequence only if it is white space that ends exactly at `end`: "a" C2 A0 with end 3 gives
  // start 1 and length 2, so the result is 2.
  const std::size_t start = utf8_sequence_start(s, end);
  const std::size_t len = whitespace_at(s, start);
  return start + len == end ? len : 0;
}

std::string_view trim_view(std::string_view s) {
  std::size_t begin = 0;
  while (std::size_t n = whitespace_at(s, begin)) begin += n;
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t n = whitespace_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

void trim_in_place(std::string& s) {
  // The back is trimmed first, so the front scan and the erase work on the shorter text.
  std::size_t end = s.size();
  while (std::size_t n = whitespace_before(s, end)) end -= n;
  s.resize(end);
  std::size_t begin = 0;
  while (std::size_t n = whitespace_at(s, begin)) begin += n;
  if (begin != 0) s.erase(0, begin);
}

void append_decimal(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void append_decimal(std::string& out, std::int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// By hand: std::to_chars takes no 128-bit integers in strict ISO mode.
void append_decimal(std::string& out, uint128_t v) {
  char buf[40];  // 2^128 - 1 has 39 digits
  char* const end = buf + sizeof buf;
  // Digits are written from the end of the buffer backwards, so `p` ends on the most significant
  // digit. The do-while still writes "0" for zero.
  char* p = end;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  out.append(p, end);
}

}  // namespace ov::util
