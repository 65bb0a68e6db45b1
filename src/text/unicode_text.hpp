// Small UTF-8 helpers of the renderers: white space by the Unicode
// White_Space property, lengths in scalar values and terminal columns, cuts
// at byte limits and right alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ov::text {

// Byte length of the White_Space scalar that starts at s[i], 0 when none does.
std::size_t whitespace_at(std::string_view s, std::size_t i);
// Byte length of the White_Space scalar that ends at s[end - 1], 0 when none does.
std::size_t whitespace_before(std::string_view s, std::size_t end);

// Removes White_Space from both ends in place. The front is only erased when
// it holds white space, so repeated trims of a growing buffer stay linear.
void trim_in_place(std::string& s);
std::string_view trim_view(std::string_view s);

// Number of Unicode scalar values (the bytes that do not continue a sequence).
std::size_t scalar_count(std::string_view s);

// Columns a terminal gives the text: East Asian wide and fullwidth
// characters take 2, combining marks, format and control characters 0, every
// other character 1; an emoji followed by U+FE0F takes 2 in all. Malformed
// bytes count 1 each.
std::size_t display_width(std::string_view s);

// The longest prefix of at most `max_bytes` bytes that does not end inside a
// multi-byte sequence.
std::string_view cut_bytes(std::string_view s, std::size_t max_bytes);

// Appends `text` right-aligned to `width` scalar values (a longer text is
// appended unchanged).
void append_right_aligned(std::string& out, std::string_view text, std::size_t width);
std::string right_aligned(std::string_view text, std::size_t width);

void append_decimal(std::string& out, std::uint64_t v);
void append_decimal(std::string& out, std::int64_t v);

}  // namespace ov::text
