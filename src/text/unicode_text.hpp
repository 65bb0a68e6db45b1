// Widths of text in terminal columns and right alignment by scalar count,
// for the renderers (lengths and cuts of UTF-8 text are in util/utf8.hpp,
// white space, trimming and decimal integers in util/plain_text.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::text {

// Columns a terminal gives the text: East Asian wide and fullwidth
// characters take 2, combining marks, format and control characters 0, every
// other character 1; an emoji followed by U+FE0F takes 2 in all. Malformed
// bytes count 1 each.
std::size_t display_width(std::string_view s);

// Appends `text` right-aligned to `width` scalar values (a longer text is
// appended unchanged).
void append_right_aligned(std::string& out, std::string_view text, std::size_t width);
std::string right_aligned(std::string_view text, std::size_t width);

}  // namespace ov::text
