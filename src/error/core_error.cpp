/*
 * Builds the text forms of CoreError. display makes the user message from fixed texts, two-text
 * patterns or the kind's prefix and suffix template. debug renders a variant-style form, on one
 * line or indented, through debug_into, which recurses into a wrapped inner error. capped_message
 * trims an overlong message around a marker. Names are looked up by the kind's number, and copying
 * a CoreError deep-copies its inner error while sharing the record and the cause.
 */
#include "error/core_error.hpp"

#include <array>
#include <cstdio>

#include "util/utf8.hpp"

namespace ov {
namespace {

// The array is indexed by the ErrorKind number, so its entries must stay in the enum's numeric
// order.
constexpr std::array<std::string_view, kErrorKindCount> kNames = {
    "DifferentEnvironments", "VariableExists", "VariableNotExisting", "VariableNameInvalid",
    "ConstraintNameInvalid", "InvalidBounds", "InvalidInversion", "Compression", "Decoding",
    "Formatter", "UnsupportedOperation", "Internal", "Dtype", "Computation",
    "NoConstraintForKey", "DuplicateConstraintName", "ModelNotQuadratic",
    "ModelNotUnconstrained", "ModelSenseNotMinimize", "Vtype", "Translation",
    "IndexOutOfBounds", "Evaluation", "SampleIncorrectLength", "SampleUnexpectedVariable",
    "SampleIncompatibleVtype", "VariableNames", "TransformationPass", "AnalysisPass",
    "IfElsePass", "MetaAnalysisPass", "Transformation", "RandomSampling", "InvalidTolerance",
    "Infeasible", "WithCause",
};

// Display templates of the single-text variants: prefix and suffix around the text.
struct Template {
  // This text is written before the payload text.
  std::string_view prefix;
  // This text is written after the payload text; only Internal uses it, to close the quote around
  // its text.
  std::string_view suffix;
};

// Only display's default branch uses this. VariableNames and every kind without a case get empty
// affixes, so the payload text stands alone.
Template single_template(ErrorKind k) {
  switch (k) {
    case ErrorKind::VariableExists: return {"variable exists: ", ""};
    case ErrorKind::VariableNotExisting: return {"variable does not exist: ", ""};
    case ErrorKind::ConstraintNameInvalid: return {"constraint name invalid: ", ""};
    case ErrorKind::InvalidBounds: return {"invalid bounds: ", ""};
    case ErrorKind::InvalidInversion: return {"invalid inversion: ", ""};
    case ErrorKind::Compression: return {"compression failed: ", ""};
    case ErrorKind::Decoding: return {"decoding failed: ", ""};
    case ErrorKind::Formatter: return {"formatting failed: ", ""};
    case ErrorKind::UnsupportedOperation: return {"unsupported operation: ", ""};
    case ErrorKind::Internal: return {"internal OrvoModel error: '", "'"};
    case ErrorKind::Dtype: return {"invalid data type: ", ""};
    case ErrorKind::Computation: return {"error during computation: ", ""};
    case ErrorKind::NoConstraintForKey: return {"no constraint for key: ", ""};
    case ErrorKind::DuplicateConstraintName: return {"duplicate constraint name: ", ""};
    case ErrorKind::Vtype: return {"unexpected Vtype: ", ""};
    case ErrorKind::Translation: return {"translation error: ", ""};
    case ErrorKind::IndexOutOfBounds: return {"index out of bounds: ", ""};
    case ErrorKind::Evaluation: return {"error in evaluation: ", ""};
    case ErrorKind::SampleIncorrectLength: return {"sample incorrect length: ", ""};
    case ErrorKind::SampleUnexpectedVariable: return {"sample contains unexpected variable: ", ""};
    case ErrorKind::VariableNames: return {"", ""};
    case ErrorKind::IfElsePass: return {"error in IfElse pass: ", ""};
    case ErrorKind::RandomSampling: return {"random sampling failed due to: ", ""};
    case ErrorKind::InvalidTolerance: return {"invalid tolerance: ", ""};
    case ErrorKind::Transformation: return {"transformation error: ", ""};
    default: return {"", ""};
  }
}

// Each shape is a layout of a kind's fields in the debug form.
enum class Shape { Unit, Single, Pair, Transformation, Infeasible, WithCause };

// Kinds not listed default to Single, so a new single-text kind needs no case here.
Shape shape_of(ErrorKind k) {
  switch (k) {
    case ErrorKind::DifferentEnvironments:
    case ErrorKind::ModelNotQuadratic:
    case ErrorKind::ModelNotUnconstrained:
    case ErrorKind::ModelSenseNotMinimize:
    case ErrorKind::SampleIncompatibleVtype:
      return Shape::Unit;
    case ErrorKind::VariableNameInvalid:
    case ErrorKind::TransformationPass:
    case ErrorKind::AnalysisPass:
    case ErrorKind::MetaAnalysisPass:
      return Shape::Pair;
    case ErrorKind::Transformation: return Shape::Transformation;
    case ErrorKind::Infeasible: return Shape::Infeasible;
    case ErrorKind::WithCause: return Shape::WithCause;
    default: return Shape::Single;
  }
}

// Each nesting level adds four spaces.
void indent_to(std::string& out, int indent) { out.append(static_cast<std::size_t>(indent) * 4, ' '); }

}  // namespace

std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  // Reading the text as unsigned char lets bytes of 0x80 and above pass through unchanged, so
  // UTF-8 sequences stay whole.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string capped_message(std::string text) {
  if (text.size() <= kMaxMessageBytes) return text;
  // Room for the marker with the largest count a text can have.
  constexpr std::size_t kMarkerRoom = 48;
  // With the 64 KiB cap, 65488 bytes are kept: up to 32744 at the head and 32744 at the tail.
  constexpr std::size_t kKept = kMaxMessageBytes - kMarkerRoom;
  const std::string_view all(text);
  const std::size_t head = util::utf8_prefix(all, kKept / 2).size();
  // Moving tail forward only shrinks the kept end, so the result never exceeds the cap.
  std::size_t tail = all.size() - (kKept - kKept / 2);
  while (tail < all.size() && util::is_utf8_continuation(static_cast<unsigned char>(all[tail]))) ++tail;
  std::string out;
  out.reserve(kMaxMessageBytes);
  out.append(all.substr(0, head));
  out += " [... ";
  // For example, 100000 ASCII bytes give head 32744 and tail 67256, so 34512 bytes are cut and the
  // result is 65515 bytes.
  out += std::to_string(tail - head);
  out += " bytes cut ...] ";
  out.append(all.substr(tail));
  return out;
}

std::string_view error_kind_name(ErrorKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

std::string ErrString::debug() const { return "ErrString(" + debug_quote(text) + ")"; }

std::string TextCause::debug() const { return debug_quote(text_); }

std::string DecodeError::display() const { return description; }

CoreError::CoreError(ErrorKind kind) : kind_(kind) {}
CoreError::CoreError(ErrorKind kind, ErrString text) : kind_(kind), text_(std::move(text)) {}
CoreError::CoreError(ErrorKind kind, std::string first, ErrString second)
    : kind_(kind), text_(std::move(first)), second_(std::move(second)) {}

// inner_ is a unique_ptr, so the copy allocates its own inner error, while record_ and cause_ stay
// shared with the source.
CoreError::CoreError(const CoreError& o)
    : kind_(o.kind_),
      text_(o.text_),
      second_(o.second_),
      record_(o.record_),
      inner_(o.inner_ ? std::make_unique<CoreError>(*o.inner_) : nullptr),
      cause_(o.cause_) {}

CoreError& CoreError::operator=(const CoreError& o) {
  if (this != &o) {
    // Copying first means that a throwing copy leaves *this as it was; the defaulted move
    // assignment then takes over the fields.
    CoreError copy(o);
    *this = std::move(copy);
  }
  return *this;
}

CoreError CoreError::transformation(ErrString msg, std::shared_ptr<ErasedRecord> record) {
  CoreError e(ErrorKind::Transformation, std::move(msg));
  // No constructor takes a record, so it is attached after construction.
  e.record_ = std::move(record);
  return e;
}

CoreError CoreError::infeasible(std::string location, std::string reason,
                                std::shared_ptr<ErasedRecord> record) {
  // The location goes into text_ and the reason into second_, which is where display and
  // debug_into read them.
  CoreError e(ErrorKind::Infeasible, std::move(location), ErrString(std::move(reason)));
  e.record_ = std::move(record);
  return e;
}

CoreError CoreError::with_cause(CoreError inner, std::shared_ptr<const ErrorCause> cause) {
  CoreError e(ErrorKind::WithCause);
  // The inner error sits on the heap because a CoreError cannot hold another by value.
  e.inner_ = std::make_unique<CoreError>(std::move(inner));
  e.cause_ = std::move(cause);
  return e;
}

CoreError CoreError::from_enum_parse() { return {ErrorKind::Decoding, "Matching variant not found"}; }

CoreError CoreError::from_io(std::string_view io_error_text) {
  return {ErrorKind::Compression, ErrString(io_error_text)};
}

CoreError CoreError::from_decode(const DecodeError& err) {
  std::string text = "failed to decode Protobuf message: ";
  // Each context adds "message.field: ", so a stack of {Model, vars} with description "bad" gives
  // "failed to decode Protobuf message: Model.vars: bad".
  for (const auto& ctx : err.stack) {
    text += ctx.message;
    text += '.';
    text += ctx.field;
    text += ": ";
  }
  text += err.description;
  return {ErrorKind::Decoding, std::move(text)};
}

CoreError CoreError::from_uniform_empty_range() {
  return {ErrorKind::RandomSampling, "low > high (or equal if exclusive) in uniform distribution"};
}

CoreError CoreError::from_uniform_non_finite() {
  return {ErrorKind::RandomSampling, "Non-finite range in uniform distribution"};
}

std::string CoreError::display() const {
  switch (kind_) {
    case ErrorKind::DifferentEnvironments: return "different environments encountered";
    case ErrorKind::ModelNotQuadratic: return "the model is not linear or quadratic";
    case ErrorKind::ModelNotUnconstrained: return "the model is not unconstrained";
    case ErrorKind::ModelSenseNotMinimize: return "the model's sense is not Minimize";
    case ErrorKind::SampleIncompatibleVtype: return "sample contains incompatible variable assignments";
    case ErrorKind::VariableNameInvalid:
      // The pair kinds read the name from text_ and the reason or detail from second_.
      return "variable name '" + text_.text + "' invalid: " + second_.text;
    case ErrorKind::TransformationPass:
      return "error in Transformation pass '" + text_.text + "': " + second_.text;
    case ErrorKind::AnalysisPass:
      return "error in Analysis pass '" + text_.text + "': " + second_.text;
    case ErrorKind::MetaAnalysisPass:
      return "error in MetaAnalysis pass '" + text_.text + "': " + second_.text;
    case ErrorKind::Infeasible:
      return "model is infeasible at " + text_.text + ": " + second_.text;
    case ErrorKind::WithCause:
      // A missing inner error or cause contributes an empty string.
      return (inner_ ? inner_->display() : std::string()) + " - caused by: " +
             (cause_ ? cause_->display() : std::string());
    default: {
      Template t = single_template(kind_);
      std::string out;
      out.reserve(t.prefix.size() + text_.text.size() + t.suffix.size());
      out += t.prefix;
      out += text_.text;
      out += t.suffix;
      return out;
    }
  }
}

std::string CoreError::debug(bool alternate) const {
  std::string out;
  debug_into(out, alternate, 0);
  return out;
}

// indent is this error's nesting depth; it is used only by the alternate form.
void CoreError::debug_into(std::string& out, bool alternate, int indent) const {
  const std::string_view name = kNames[static_cast<std::size_t>(kind_)];
  // Only whether a record is attached is shown, never its content.
  const std::string record = record_ ? "Some(ErasedRecord(..))" : "None";
  // Writes a tuple variant's fields, one per line in the alternate form.
  auto tuple = [&](std::initializer_list<std::string> fields) {
    out += name;
    out += '(';
    if (alternate) {
      out += '\n';
      for (const auto& f : fields) {
        indent_to(out, indent + 1);
        out += f;
        out += ",\n";
      }
      // The closing bracket goes back to this error's own indentation.
      indent_to(out, indent);
    } else {
      bool first = true;
      for (const auto& f : fields) {
        if (!first) out += ", ";
        out += f;
        first = false;
      }
    }
    out += ')';
  };
  auto braces = [&](std::initializer_list<std::pair<std::string_view, std::string>> fields) {
    out += name;
    if (alternate) {
      out += " {\n";
      for (const auto& [k, v] : fields) {
        indent_to(out, indent + 1);
        out += k;
        out += ": ";
        out += v;
        out += ",\n";
      }
      indent_to(out, indent);
      out += '}';
    } else {
      out += " { ";
      bool first = true;
      for (const auto& [k, v] : fields) {
        if (!first) out += ", ";
        out += k;
        out += ": ";
        out += v;
        first = false;
      }
      out += " }";
    }
  };
  switch (shape_of(kind_)) {
    case Shape::Unit: out += name; break;
    // Single kinds wrap the text in ErrString's debug form, e.g. Internal(ErrString("x")).
    case Shape::Single: tuple({text_.debug()}); break;
    // The first field is quoted plainly and the second wrapped, e.g. VariableNameInvalid("a",
    // ErrString("b")).
    case Shape::Pair: tuple({debug_quote(text_.text), second_.debug()}); break;
    case Shape::Transformation: braces({{"msg", text_.debug()}, {"record", record}}); break;
    case Shape::Infeasible:
      braces({{"location", debug_quote(text_.text)},
              {"reason", debug_quote(second_.text)},
              {"record", record}});
      break;
    case Shape::WithCause: {
      std::string inner;
      // The inner error is rendered one level deeper into its own string, so its lines line up
      // under this error's fields; a missing inner error leaves that field empty.
      if (inner_) inner_->debug_into(inner, alternate, indent + 1);
      // A missing cause is written as None.
      tuple({inner, cause_ ? cause_->debug() : std::string("None")});
      break;
    }
  }
}

}  // namespace ov
