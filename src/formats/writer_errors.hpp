// Refusals the model text writers (LP, MPS) share word for word.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "util/plain_text.hpp"

namespace ov::formats {

// A constraint name holding white space (Unicode White_Space, line breaks
// included), refused by the writer of `format` ("LP", "MPS"): readers of
// either format take white space for the end of a name, so the row would not
// read back under its name.
inline std::optional<CoreError> white_space_in_constraint_name(std::string_view format,
                                                               std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (util::whitespace_at(name, i) == 0) continue;
    std::string text(format);
    text += " files cannot contain constraint names with white space: '";
    text += name;
    text += '\'';
    return CoreError(ErrorKind::Translation, std::move(text));
  }
  return std::nullopt;
}

}  // namespace ov::formats
