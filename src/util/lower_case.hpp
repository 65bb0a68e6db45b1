// Full Unicode case mapping: lower-casing for the name rules and the searches,
// upper-casing for the section headers of model files.
#pragma once

#include <string>
#include <string_view>

namespace ov::util {

// The full lower-case form of a UTF-8 text (root locale, so "İ" gives
// "i̇" and "ẞ" gives "ß"); malformed bytes become U+FFFD.
std::string full_lower_case(std::string_view s);
// The full upper-case form (root locale, so "ß" gives "SS" and "ﬆ" gives "ST").
std::string full_upper_case(std::string_view s);

}  // namespace ov::util
