/*
 * Builds wrapped text in one buffer: write breaks to a fresh indented line before a piece would
 * pass the limit, and token surrounds a piece with blanks that turn into breaks at the limit.
 */
#include "text/text_writer.hpp"

#include "util/plain_text.hpp"

namespace ov::text {

void TextWriter::newline() {
  buffer_ += '\n';
  buffer_.append(indent_, ' ');
  column_ = indent_;
}

void TextWriter::write(std::string_view text) {
  // At column 78, a 3-byte text would end at 81, which is past 80, so the line breaks first.
  if (column_ + text.size() > kLineLimit) {
    util::trim_in_place(buffer_);
    newline();
  }
  buffer_.append(text);
  column_ += text.size();
}

void TextWriter::space() {
  if (column_ >= kLineLimit) {
    newline();
  } else {
    buffer_ += ' ';
    ++column_;
  }
}

void TextWriter::token(std::string_view text) {
  space();
  write(text);
  space();
}

}  // namespace ov::text
