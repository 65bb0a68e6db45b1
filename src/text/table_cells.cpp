/*
 * Formats integers and floats as cell texts fitted to a width. Integers fall back to the integer
 * exponent form when their decimal digits exceed the width. Floats take the fixed or the exponent
 * form depending on how long their integral part is, and the fixed form loses its trailing
 * fraction zeros.
 */
#include "text/table_cells.hpp"

#include <algorithm>

#include "text/render_opts.hpp"
#include "text/unicode_text.hpp"
#include "util/float_text.hpp"

namespace ov::text {

namespace {

template <typename T>
std::string integer_cell(T v, std::size_t width) {
  std::string plain;
  append_decimal(plain, v);
  // The width is compared with the decimal's byte count: with width 5, 12345 stays plain while
  // 123456 takes the exponent form, right-aligned to 5 or left as it is when longer.
  if (plain.size() <= width) return plain;
  std::string exp;
  util::append_integer_exp(exp, v);
  return right_aligned(exp, width);
}

void trim_fraction_zeros_in_place(std::string& t) {
  if (t.find('.') == std::string::npos || t.find('e') != std::string::npos) return;
  while (t.size() >= 2 && t.back() == '0' && t[t.size() - 2] != '.') t.pop_back();
}

}  // namespace

std::string integer_cell_text(std::int64_t v, std::size_t width) { return integer_cell(v, width); }
std::string integer_cell_text(std::uint64_t v, std::size_t width) { return integer_cell(v, width); }

std::string float_cell_text(double v, std::size_t width) {
  // Callers clamp their widths already; a direct huge width must not size the cell.
  width = std::min<std::size_t>(width, static_cast<std::size_t>(kMaxTableLimit));
  const auto w = static_cast<std::int64_t>(width);
  const auto integral = static_cast<std::int64_t>(util::fixed_precision(v, 0).size());
  // The check guarantees at least one fraction digit in the fixed form. With w = 8 and v = 12.5,
  // integral is 2, so the fixed form gets 8 - 2 - 1 = 5 digits, "12.50000", which is trimmed to
  // "12.5".
  if (integral > w - 2) {
    const std::int64_t precision = std::max<std::int64_t>(0, w - 4);
    return right_aligned(util::exp_precision(v, static_cast<unsigned>(precision)), width);
  }
  std::string cell =
      right_aligned(util::fixed_precision(v, static_cast<unsigned>(w - integral - 1)), width);
  // Trimming after alignment can leave the text narrower than the width.
  trim_fraction_zeros_in_place(cell);
  return cell;
}

std::string trim_fraction_zeros(std::string_view text) {
  std::string t(text);
  trim_fraction_zeros_in_place(t);
  return t;
}

}  // namespace ov::text
