// Unicode helpers shared by the texts and the name rules: full lower-casing
// and terminal display width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::util {

// The full lower-case form of a UTF-8 text (root locale, so "İ" gives
// "i̇" and "ẞ" gives "ß"); malformed bytes become U+FFFD.
std::string full_lower_case(std::string_view s);

// Columns a terminal gives the UTF-8 text: East Asian wide and fullwidth
// characters take 2, combining marks, format and control characters 0, every
// other character 1; an emoji followed by U+FE0F takes 2 in all. Malformed
// bytes count 1 each.
std::size_t display_width(std::string_view s);

}  // namespace ov::util
