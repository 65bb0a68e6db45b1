#include "util/lower_case.hpp"

#include <cstdint>

#include <unicode/ustring.h>

namespace ov::util {

std::string full_lower_case(std::string_view s) {
  UErrorCode err = U_ZERO_ERROR;
  std::int32_t len16 = 0;
  u_strFromUTF8WithSub(nullptr, 0, &len16, s.data(), static_cast<std::int32_t>(s.size()), 0xFFFD,
                       nullptr, &err);
  err = U_ZERO_ERROR;
  std::u16string src(static_cast<std::size_t>(len16), u'\0');
  u_strFromUTF8WithSub(src.data(), len16, nullptr, s.data(), static_cast<std::int32_t>(s.size()),
                       0xFFFD, nullptr, &err);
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

}  // namespace ov::util
