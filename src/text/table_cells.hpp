// Cell texts of the solution table: integers and floats fitted to a width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ov::text {

// Plain decimal when it fits in `width` characters, else the integer
// exponent form ("1.234567e6") right-aligned to `width`.
std::string integer_cell_text(std::int64_t v, std::size_t width);
std::string integer_cell_text(std::uint64_t v, std::size_t width);

// A float fitted to `width`: fixed form with as many fractional digits as
// the width leaves, right-aligned, then trailing fraction zeros trimmed
// (0.5 gives "0.5", NaN "  NaN", 1e-300 "0.0"); the exponent form with
// width - 4 fractional digits when the integral part leaves no room
// ("1.2e5"). Widths below 4 get no fractional exponent digits; widths above
// 65535 count as 65535.
std::string float_cell_text(double v, std::size_t width);

// Drops trailing "0"s of a text with "." and without "e", keeping ".0".
std::string trim_fraction_zeros(std::string_view text);

}  // namespace ov::text
