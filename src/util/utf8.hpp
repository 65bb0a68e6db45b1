// UTF-8, the one decoder and encoder of the system. Decoding is strict:
// overlong forms, surrogates (U+D800..U+DFFF) and values above U+10FFFF are
// malformed, so no byte string passes for a character it does not encode.
// Callers decide what malformed input means to them.
#pragma once

#include <cstddef>
#include <string>
#include <optional>
#include <string_view>

namespace ov::util {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct Utf8Step {
  // The decoded scalar; U+FFFD when malformed.
  char32_t scalar = kReplacementCharacter;
  // Bytes taken, at least 1. For malformed input: the longest start of a
  // well-formed sequence found there ("E2 82" of a cut "E2 82 AC"), else
  // the one offending byte, so decoding goes on at the next possible start.
  std::size_t length = 1;
  bool valid = false;
};

// The sequence that starts at s[i]. Precondition: i < s.size().
Utf8Step decode_utf8(std::string_view s, std::size_t i);

bool is_valid_utf8(std::string_view s);

// Where well-formed text stops: the length of the valid start, and the
// length of the bad sequence found there (its well-formed start, else the
// one byte), 0 when the text ends inside a sequence that could go on.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::size_t error_len = 0;
};

std::optional<Utf8Fault> find_utf8_fault(std::string_view s);

// "invalid utf-8 sequence of {error_len} bytes from index {valid_up_to}", or
// "incomplete utf-8 byte sequence from index {valid_up_to}" for a text that
// ends inside a sequence.
std::string utf8_fault_text(const Utf8Fault& fault);

// Precondition: c is a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

inline bool is_utf8_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The number of scalars of well-formed text, counted as the bytes that do
// not continue a sequence (so each malformed byte other than a stray
// continuation byte counts one).
std::size_t utf8_length(std::string_view s);

// The longest start of s of at most max_bytes bytes that does not end in
// front of a continuation byte, so it never cuts a character apart.
std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes);

// Where the sequence that ends at s[end - 1] would start: the last byte
// before end that does not continue a sequence, looking at most four bytes
// back (the longest sequence). Precondition: 0 < end <= s.size().
std::size_t utf8_sequence_start(std::string_view s, std::size_t end);

}  // namespace ov::util
