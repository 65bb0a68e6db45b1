/*
 * Converts UTF-8 to UTF-16, applies an ICU full case mapping in the root locale, and converts
 * back. Each step is sized by a first call with no buffer. Any ICU failure returns the input
 * unchanged, and malformed UTF-8 becomes U+FFFD.
 */
#include "util/lower_case.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace ov::util {

namespace {

using CaseMap = std::int32_t (*)(UChar*, std::int32_t, const UChar*, std::int32_t, const char*,
                                 UErrorCode*);

std::string full_case_map(std::string_view s, CaseMap map) {
  UErrorCode err = U_ZERO_ERROR;
  std::int32_t len16 = 0;
  u_strFromUTF8WithSub(nullptr, 0, &len16, s.data(), static_cast<std::int32_t>(s.size()), 0xFFFD,
                       nullptr, &err);
  // The sizing call reports the needed length through a buffer-overflow error, which must be
  // cleared before the real call.
  err = U_ZERO_ERROR;
  std::u16string src(static_cast<std::size_t>(len16), u'\0');
  u_strFromUTF8WithSub(src.data(), len16, nullptr, s.data(), static_cast<std::int32_t>(s.size()),
                       0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return std::string(s);

  err = U_ZERO_ERROR;
  const std::int32_t mapped_len = map(nullptr, 0, src.data(), len16, "", &err);
  err = U_ZERO_ERROR;
  // Full mapping can change the length ("ß" gives "SS"), so the target is sized from this call
  // rather than from the source.
  std::u16string mapped(static_cast<std::size_t>(mapped_len), u'\0');
  map(mapped.data(), mapped_len, src.data(), len16, "", &err);
  if (U_FAILURE(err)) return std::string(s);

  err = U_ZERO_ERROR;
  std::int32_t len8 = 0;
  u_strToUTF8(nullptr, 0, &len8, mapped.data(), mapped_len, &err);
  err = U_ZERO_ERROR;
  std::string out(static_cast<std::size_t>(len8), '\0');
  u_strToUTF8(out.data(), len8, nullptr, mapped.data(), mapped_len, &err);
  if (U_FAILURE(err)) return std::string(s);
  return out;
}

}  // namespace

std::string full_lower_case(std::string_view s) { return full_case_map(s, u_strToLower); }

std::string full_upper_case(std::string_view s) { return full_case_map(s, u_strToUpper); }

}  // namespace ov::util
