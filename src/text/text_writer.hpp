// The line-wrapping writer of the model text: lines break before they pass
// 80 bytes, continuation lines carry the current indentation. Counts bytes,
// not characters or display columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::text {

class TextWriter {
 public:
  static constexpr std::size_t kLineLimit = 80;

  // "\n" and `indent` blanks; the column becomes the indentation.
  void newline();
  // Breaks first when the text would end past the limit, trimming white
  // space from both ends of what was written; a text is never split, so one
  // longer than a fresh line overruns.
  void write(std::string_view text);
  // A blank, or a line break when the column is already at the limit.
  void space();
  // space, write, space.
  void token(std::string_view text);

  void indent_more() { indent_ += 2; }
  void indent_less() { indent_ = indent_ >= 2 ? indent_ - 2 : 0; }

  std::size_t column() const { return column_; }
  std::size_t indent() const { return indent_; }
  bool first_term() const { return first_term_; }
  void set_first_term(bool v) { first_term_ = v; }

  const std::string& buffer() const { return buffer_; }
  std::string take() { return std::move(buffer_); }
  void reserve(std::size_t n) { buffer_.reserve(n); }

 private:
  std::string buffer_;
  std::size_t column_ = 0;
  std::size_t indent_ = 0;
  bool first_term_ = true;
};

}  // namespace ov::text
