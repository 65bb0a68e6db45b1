/*
 * Uses ICU for root-locale lower-casing and estimates terminal columns one scalar at a time.
 * full_lower_case converts UTF-8 to UTF-16, lower-cases, and converts back, sizing each step with
 * a preflight call. display_width decodes the UTF-8, sums code_point_width, and corrects for the
 * emoji presentation selector.
 */
#include "util/unicode_text.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace ov::util {

std::string full_lower_case(std::string_view s) {
  UErrorCode err = U_ZERO_ERROR;
  std::int32_t len16 = 0;
  u_strFromUTF8WithSub(nullptr, 0, &len16, s.data(), static_cast<std::int32_t>(s.size()), 0xFFFD,
                       nullptr, &err);
  // The preflight call with no buffer reports the needed length and sets a buffer-overflow status.
  // err is reset so that this status does not make the real call fail at once.
  err = U_ZERO_ERROR;
  std::u16string src(static_cast<std::size_t>(len16), u'\0');
  u_strFromUTF8WithSub(src.data(), len16, nullptr, s.data(), static_cast<std::int32_t>(s.size()),
                       0xFFFD, nullptr, &err);
  // On any ICU failure the input comes back unchanged rather than half converted.
  if (U_FAILURE(err)) return std::string(s);

  err = U_ZERO_ERROR;
  const std::int32_t lower_len = u_strToLower(nullptr, 0, src.data(), len16, "", &err);
  err = U_ZERO_ERROR;
  std::u16string lower(static_cast<std::size_t>(lower_len), u'\0');
  u_strToLower(lower.data(), lower_len, src.data(), len16, "", &err);
  if (U_FAILURE(err)) return std::string(s);

  err = U_ZERO_ERROR;
  std::int32_t len8 = 0;
  u_strToUTF8(nullptr, 0, &len8, lower.data(), lower_len, &err);
  err = U_ZERO_ERROR;
  std::string out(static_cast<std::size_t>(len8), '\0');
  u_strToUTF8(out.data(), len8, nullptr, lower.data(), lower_len, &err);
  if (U_FAILURE(err)) return std::string(s);
  return out;
}

namespace {

std::size_t code_point_width(UChar32 c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  if (c < 0x7F) return 1;
  const auto category = static_cast<UCharCategory>(u_charType(c));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
      category == U_FORMAT_CHAR || c == 0x200B) {
    return 0;
  }
  if (c >= 0x1160 && c <= 0x11FF) return 0;  // conjoining Hangul vowels and finals
  // Ambiguous, neutral and narrow characters all count 1.
  const auto eaw = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
  return (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
}

}  // namespace

std::size_t display_width(std::string_view s) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  std::size_t width = 0;
  std::size_t previous_width = 0;
  bool previous_is_emoji = false;
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(bytes, i, n, c);
    if (c < 0) {
      width += 1;
      previous_is_emoji = false;
      continue;
    }
    // A narrow emoji counted 1 becomes 2, and one already counted 2 is left alone. The selector
    // itself takes no column.
    if (c == 0xFE0F) {
      // The emoji presentation selector widens a narrow emoji before it.
      if (previous_is_emoji && previous_width == 1) width += 1;
      // Cleared so that a second U+FE0F in a row adds nothing more.
      previous_is_emoji = false;
      continue;
    }
    previous_width = code_point_width(c);
    // ASCII is excluded because digits, '#' and '*' carry the Emoji property but take one column
    // either way.
    previous_is_emoji = u_hasBinaryProperty(c, UCHAR_EMOJI) && c > 0x7F;
    width += previous_width;
  }
  return width;
}

}  // namespace ov::util
