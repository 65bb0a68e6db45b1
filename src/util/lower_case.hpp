// Full Unicode lower-casing, shared by the name rules and the searches.
#pragma once

#include <string>
#include <string_view>

namespace ov::util {

// The full lower-case form of a UTF-8 text (root locale, so "İ" gives
// "i̇" and "ẞ" gives "ß"); malformed bytes become U+FFFD.
std::string full_lower_case(std::string_view s);

}  // namespace ov::util
