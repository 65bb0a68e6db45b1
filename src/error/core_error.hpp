// The single error type of the core and of everything built on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ov {

// The usual escaped, double-quoted debug form of a text ("a\"b\n").
std::string debug_quote(std::string_view s);

// The most bytes one error message holds once it leaves for the user (an
// exception's text). Nesting can make texts grow with every level (a hook
// failing with an error whose text holds its own cause), so every message is
// cut to this size; the cap is generous, so that no ordinary text meets it.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;

// `text` unchanged when it holds at most kMaxMessageBytes bytes. A longer one
// keeps its start and its end (where a chain of causes ends in the first
// cause) around the marker " [... N bytes cut ...] ", N the bytes left out;
// the cut falls between UTF-8 sequences, and the result holds at most
// kMaxMessageBytes bytes.
std::string capped_message(std::string text);

// A text payload. Its display text is the text itself.
struct ErrString {
  std::string text;
  ErrString() = default;
  ErrString(std::string t) : text(std::move(t)) {}  // NOLINT: implicit on purpose
  ErrString(const char* t) : text(t) {}             // NOLINT
  ErrString(std::string_view t) : text(t) {}        // NOLINT
  bool operator==(const ErrString&) const = default;
  std::string debug() const;
};

// Opaque, shared handle to the record that a failed transformation run had
// written so far. Errors only hold it and hand it on; `type` names the held
// value's type, so a reader can test it before copying the record out.
struct ErasedRecord {
  std::shared_ptr<const void> ptr;
  const std::type_info* type = nullptr;
};

// A cause attached to an error: any failure with a display text of its own
// (for example an exception raised by user code).
class ErrorCause {
 public:
  virtual ~ErrorCause() = default;
  virtual std::string display() const = 0;
  virtual std::string debug() const { return display(); }
};

// A cause that is just a text.
class TextCause final : public ErrorCause {
 public:
  explicit TextCause(std::string text) : text_(std::move(text)) {}
  std::string display() const override { return text_; }
  std::string debug() const override;

 private:
  std::string text_;
};

enum class ErrorKind : std::uint8_t {
  DifferentEnvironments = 0,
  VariableExists = 1,
  VariableNotExisting = 2,
  VariableNameInvalid = 3,
  ConstraintNameInvalid = 4,
  InvalidBounds = 5,
  InvalidInversion = 6,
  Compression = 7,
  Decoding = 8,
  Formatter = 9,
  UnsupportedOperation = 10,
  Internal = 11,
  Dtype = 12,
  Computation = 13,
  NoConstraintForKey = 14,
  DuplicateConstraintName = 15,
  ModelNotQuadratic = 16,
  ModelNotUnconstrained = 17,
  ModelSenseNotMinimize = 18,
  Vtype = 19,
  Translation = 20,
  IndexOutOfBounds = 21,
  Evaluation = 22,
  SampleIncorrectLength = 23,
  SampleUnexpectedVariable = 24,
  SampleIncompatibleVtype = 25,
  VariableNames = 26,
  TransformationPass = 27,
  AnalysisPass = 28,
  IfElsePass = 29,
  MetaAnalysisPass = 30,
  Transformation = 31,
  RandomSampling = 32,
  InvalidTolerance = 33,
  Infeasible = 34,
  WithCause = 35,
};

inline constexpr int kErrorKindCount = 36;

// Variant name as written in the debug form ("VariableExists").
std::string_view error_kind_name(ErrorKind kind);

// One (message, field) pair of the protobuf decoder's context stack.
struct DecodeContext {
  std::string message;
  std::string field;
};

// A failure of the protobuf wire decoder: a description plus the context
// stack, in the order the decoder recorded it.
struct DecodeError {
  std::string description;
  std::vector<DecodeContext> stack;
  std::string display() const;  // the description alone, as the decoder reports it
};

class CoreError {
 public:
  // Payload-less variants (DifferentEnvironments, ModelNotQuadratic, ...).
  explicit CoreError(ErrorKind kind);
  // Single-text variants.
  CoreError(ErrorKind kind, ErrString text);
  // Two-text variants: VariableNameInvalid (name, reason) and the pass errors
  // (pass name, text).
  CoreError(ErrorKind kind, std::string first, ErrString second);

  static CoreError transformation(ErrString msg, std::shared_ptr<ErasedRecord> record = nullptr);
  static CoreError infeasible(std::string location, std::string reason,
                              std::shared_ptr<ErasedRecord> record = nullptr);
  static CoreError with_cause(CoreError inner, std::shared_ptr<const ErrorCause> cause);

  // Conversions from the errors of neighbouring layers.
  static CoreError from_enum_parse();
  static CoreError from_io(std::string_view io_error_text);
  static CoreError from_decode(const DecodeError& err);
  static CoreError from_uniform_empty_range();
  static CoreError from_uniform_non_finite();

  CoreError(const CoreError& other);
  CoreError& operator=(const CoreError& other);
  CoreError(CoreError&&) noexcept = default;
  CoreError& operator=(CoreError&&) noexcept = default;
  ~CoreError() = default;

  ErrorKind kind() const { return kind_; }
  int number() const { return static_cast<int>(kind_); }

  // The main text payload (ErrString, Transformation's msg, Infeasible's
  // location); empty for payload-less variants.
  const std::string& text() const { return text_.text; }
  // The second text: VariableNameInvalid's reason, a pass error's text,
  // Infeasible's reason.
  const std::string& second() const { return second_.text; }
  // VariableNameInvalid's name and the pass errors' pass name are text();
  // Infeasible's location is text().
  const std::shared_ptr<ErasedRecord>& record() const { return record_; }
  const CoreError* inner() const { return inner_.get(); }
  const std::shared_ptr<const ErrorCause>& cause() const { return cause_; }

  std::string display() const;
  std::string debug(bool alternate = false) const;

 private:
  void debug_into(std::string& out, bool alternate, int indent) const;

  ErrorKind kind_;
  ErrString text_;
  ErrString second_;
  std::shared_ptr<ErasedRecord> record_;
  std::unique_ptr<CoreError> inner_;
  std::shared_ptr<const ErrorCause> cause_;
};

}  // namespace ov
