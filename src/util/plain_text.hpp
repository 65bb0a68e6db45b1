// Plain text helpers shared by the renderers, the model file formats and the
// core: white space by the Unicode White_Space property, trimming by it, and
// decimal integers (up to 128 bits, for ids and sums of 64-bit counts).
// Malformed UTF-8 is never white space, so a trim never cuts into or through a
// bad sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/uint128.hpp"

namespace ov::util {

// Byte length of the White_Space scalar that starts at s[i], 0 when none does.
std::size_t whitespace_at(std::string_view s, std::size_t i);
// Byte length of the White_Space scalar that ends at s[end - 1], 0 when none does.
std::size_t whitespace_before(std::string_view s, std::size_t end);

// Removes White_Space from both ends in place. The front is only erased when
// it holds white space, so repeated trims of a growing buffer stay linear.
void trim_in_place(std::string& s);
std::string_view trim_view(std::string_view s);

void append_decimal(std::string& out, std::uint64_t v);
void append_decimal(std::string& out, std::int64_t v);
void append_decimal(std::string& out, uint128_t v);

}  // namespace ov::util
