// The one strict reader of numbers written as values (right-hand sides,
// bounds, fields of model files). The whole text must match
//   [+-]? ( digits [. digits?] | . digits ) ( [eE] [+-]? digits )?
//   [+-]? ( inf | infinity | nan )            (words in any letter case)
// with no white space anywhere (callers trim first) and no other forms (no
// hexadecimal, no "nan(...)"). A value beyond the float range reads as the
// signed infinity, one below the smallest subnormal as the signed zero.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ov::util {

std::optional<double> read_number(std::string_view text);

// The length of the longest start of `text` that is an unsigned decimal
// number in the grammar above (digits, at most one point, at least one
// digit, an optional exponent that is taken only when digits follow its
// sign); 0 when it does not start with one. Used by scanners that read a
// number inside a longer text.
std::size_t decimal_prefix_length(std::string_view text);

// The value of an unsigned decimal text already checked against the grammar
// above (`decimal_prefix_length(text) == text.size()`), rounded to nearest;
// overflow gives +inf and underflow +0.
double decimal_value(std::string_view checked);

}  // namespace ov::util
