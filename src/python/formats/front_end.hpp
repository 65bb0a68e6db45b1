// What the translator classes share: their stateless payload, the argument
// forms that name files, and whole-file reads and writes of their texts.
//
// Promises:
//  - A `str` source is a file's name only when it names a regular file
//    (stat, following symbolic links); anything else (no entry, a directory,
//    a device, a FIFO, a str holding a NUL character) makes it text. What is
//    opened is checked too, so a name that stops being a regular file
//    meanwhile is text as well, and is never waited on or read. A
//    path-like source is always a file's name.
//  - Reading: every failure is CoreError::Compression with the I/O text
//    ("stream did not contain valid UTF-8" for invalid bytes); the file is
//    closed on every path.
//  - Writing: every failure is CoreError::Translation with the I/O text
//    ("failed to write whole buffer" when the system accepts no byte). A
//    regular file (or none yet) is replaced by renaming a complete temporary
//    file written beside it, so a failed write leaves the old file as it was;
//    the replacement keeps the old file's permission bits (a new file gets
//    those of a plain create) and a symbolic link keeps pointing where it did.
//    Anything else that exists at the path (a device, a pipe) is written in
//    place, as is a file whose directory refuses the temporary file.
//  - Reading and writing a file give the interpreter lock up while they work
//    on it (opening a FIFO waits for its other end, which another thread of
//    the program may be about to open) and hold it again when they return or
//    throw (an allocation failure, which the call reports as MemoryError).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/result.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

// The payload of classes that are only a namespace of static methods.
struct Stateless {};

// A file-system path from an object whose os.fspath() is a str, in the
// file-system encoding (os.fsencode). Anything else, a bytes path among
// them, is a TypeError.
struct FsPath {
  std::string path;
};
template <>
struct FromPy<FsPath> {
  static PyResult<FsPath> convert(PyObject* obj);
};

// The `file` argument of the text readers: a `str` (Str, tried first) or a
// path-like object (Buf). `Kind` names the argument type in the TypeError of
// an object that is neither.
template <FixedString Kind>
struct TextSource {
  PyObject* str = nullptr;  // the str, borrowed from the call's arguments
  std::string_view str_text;
  FsPath path;
};

PyErr text_source_error(std::string_view kind, PyErr& as_str, PyErr& as_path);

template <FixedString Kind>
struct FromPy<TextSource<Kind>> {
  static PyResult<TextSource<Kind>> convert(PyObject* obj) {
    auto text = FromPy<Str>::convert(obj);
    if (text) return TextSource<Kind>{text->obj, text->text, {}};
    auto path = FromPy<FsPath>::convert(obj);
    if (path) return TextSource<Kind>{nullptr, {}, std::move(*path)};
    return text_source_error(Kind.view(), text.error(), path.error());
  }
};

// The text a source stands for: a view of the str's own text, or the
// content of the file it names, held here. The view of held content is made
// on each read, so that moving the value (a short string's bytes move with
// it) leaves no view behind.
struct SourceText {
  std::string owned;
  std::optional<std::string_view> borrowed;  // the str's text
  std::string_view text() const { return borrowed ? *borrowed : std::string_view(owned); }
};
Result<SourceText> source_text(PyObject* str, std::string_view str_text, const FsPath& path);

template <FixedString Kind>
Result<SourceText> source_text(const TextSource<Kind>& source) {
  return source_text(source.str, source.str_text, source.path);
}

// The whole content of a file as UTF-8 text.
Result<std::string> read_file_to_string(const std::string& path);

// Replaces (or creates) the file at `path` with exactly `text`, which must
// stay unchanged while the lock is given up (no buffer another thread may
// write).
Status write_text_file(const std::string& path, std::string_view text);

}  // namespace ov::py
