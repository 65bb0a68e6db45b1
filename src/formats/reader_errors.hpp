// Refusals the section-based text readers (LP, MPS) share word for word.
#pragma once

#include <string>
#include <string_view>

#include "error/core_error.hpp"

namespace ov::formats {

// A content line before any section header: most often a mistyped file name
// taken for the text, which must not read as an empty model.
inline CoreError content_before_first_section(std::string_view trimmed_line) {
  std::string text = "Unexpected content before first section: ";
  text += trimmed_line;
  return CoreError(ErrorKind::Translation, std::move(text));
}

}  // namespace ov::formats
