// Small text helpers of the renderers: white space by the Unicode
// White_Space property, right alignment by scalar count (lengths and cuts of
// UTF-8 text are in util/utf8.hpp) and decimal integers.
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

// Appends `text` right-aligned to `width` scalar values (a longer text is
// appended unchanged).
void append_right_aligned(std::string& out, std::string_view text, std::size_t width);
std::string right_aligned(std::string_view text, std::size_t width);

void append_decimal(std::string& out, std::uint64_t v);
void append_decimal(std::string& out, std::int64_t v);

}  // namespace ov::text
