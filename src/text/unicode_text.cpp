/*
 * Measures text in terminal columns and pads text on the left by scalar count. display_width walks
 * the bytes: it counts printable ASCII directly, each byte of a malformed sequence as one column,
 * and box-drawing characters as one column. For any other scalar it asks ICU for the category and
 * East Asian width through code_point_width. It remembers the previous scalar's width and emoji
 * property, so that a following U+FE0F can widen a narrow emoji.
 */
#include "text/unicode_text.hpp"

#include <unicode/uchar.h>

#include "util/utf8.hpp"

namespace ov::text {

void append_right_aligned(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t len = util::utf8_length(text);
  // Padding counts scalars, not display columns, so a wide character still counts as one.
  if (len < width) out.append(width - len, ' ');
  out.append(text);
}

std::string right_aligned(std::string_view text, std::size_t width) {
  std::string out;
  append_right_aligned(out, text, width);
  return out;
}

namespace {

std::size_t code_point_width(UChar32 c) {
  // C0 and C1 control characters take no column.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  if (c < 0x7F) return 1;
  const auto category = static_cast<UCharCategory>(u_charType(c));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
      category == U_FORMAT_CHAR || c == 0x200B) {
    return 0;
  }
  if (c >= 0x1160 && c <= 0x11FF) return 0;  // conjoining Hangul vowels and finals
  const auto eaw = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
  return (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
}

}  // namespace

std::size_t display_width(std::string_view s) {
  std::size_t width = 0;
  std::size_t previous_width = 0;
  bool previous_is_emoji = false;
  for (std::size_t i = 0; i < s.size();) {
    // ASCII, the bulk of every padded text, needs no property lookup.
    if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
      width += (b >= 0x20 && b < 0x7F) ? 1 : 0;
      // An ASCII byte breaks any emoji pairing, so a U+FE0F after it adds nothing.
      previous_is_emoji = false;
      ++i;
      continue;
    }
    const util::Utf8Step step = util::decode_utf8(s, i);
    i += step.length;
    if (!step.valid) {
      // The decoder reports how many bytes it consumed, and each of them is given one column.
      width += step.length;
      previous_is_emoji = false;
      continue;
    }
    const auto c = static_cast<UChar32>(step.scalar);
    if (c >= 0x2500 && c <= 0x257F) {
      // Box drawing, the rules and glyphs of tree texts: one column each.
      width += 1;
      previous_is_emoji = false;
      continue;
    }
    if (c == 0xFE0F) {
      // The emoji presentation selector widens a narrow emoji before it.
      if (previous_is_emoji && previous_width == 1) width += 1;
      previous_is_emoji = false;
      continue;
    }
    // Saved for a U+FE0F that may come next, which adds one column only when this scalar measured
    // 1 and is an emoji.
    previous_width = code_point_width(c);
    previous_is_emoji = u_hasBinaryProperty(c, UCHAR_EMOJI) && c > 0x7F;
    width += previous_width;
  }
  return width;
}

}  // namespace ov::text
