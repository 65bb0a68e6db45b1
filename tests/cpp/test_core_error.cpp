/*
 * Pins the display and debug text of CoreError for every payload shape, along with cause chains,
 * the byte cap on message text, the conversions from neighbouring layers' errors and the Result
 * propagation macros. Most checks compare exact strings, so any change to a template, separator or
 * escaping shows up here. The cap test instead checks invariants on byte counts, UTF-8 validity
 * and the kept ends over several character widths and input sizes.
 */
#include <gtest/gtest.h>

#include "error/core_error.hpp"
#include "error/result.hpp"
#include "util/utf8.hpp"

namespace {

using ov::CoreError;
using ov::ErrorKind;

TEST(CoreErrorDisplay, TemplatesOfEveryShape) {
  struct Case {
    CoreError err;
    std::string text;
  };
  // Kinds carry zero, one or two payload strings. An empty payload is printed as is, Internal
  // quotes its payload, and VariableNames uses its payload as the whole text.
  const Case cases[] = {
      {CoreError(ErrorKind::DifferentEnvironments), "different environments encountered"},
      {CoreError(ErrorKind::VariableExists, ""), "variable exists: "},
      {CoreError(ErrorKind::VariableNotExisting, "7"), "variable does not exist: 7"},
      {CoreError(ErrorKind::VariableNameInvalid, "", "must start with an alphabetic character."),
       "variable name '' invalid: must start with an alphabetic character."},
      {CoreError(ErrorKind::Internal, "x"), "internal OrvoModel error: 'x'"},
      {CoreError(ErrorKind::VariableNames, "x"), "x"},
      {CoreError(ErrorKind::ModelSenseNotMinimize), "the model's sense is not Minimize"},
      {CoreError(ErrorKind::SampleIncompatibleVtype),
       "sample contains incompatible variable assignments"},
      {CoreError(ErrorKind::TransformationPass, "p", "boom"),
       "error in Transformation pass 'p': boom"},
      {CoreError(ErrorKind::MetaAnalysisPass, "p", "boom"), "error in MetaAnalysis pass 'p': boom"},
      {CoreError(ErrorKind::RandomSampling, "r"), "random sampling failed due to: r"},
      {CoreError::transformation("m", std::make_shared<ov::ErasedRecord>()), "transformation error: m"},
      {CoreError::infeasible("c1", "r"), "model is infeasible at c1: r"},
      // No escaping of the payload.
      {CoreError(ErrorKind::Decoding, "a\"b\n"), "decoding failed: a\"b\n"},
  };
  // The kind name is streamed on failure so that a failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(c.err.display(), c.text) << error_kind_name(c.err.kind());
}

TEST(CoreErrorDisplay, CausesNestInnerFirst) {
  auto cause = std::make_shared<ov::TextCause>("c");
  // with_cause appends " - caused by: " and the cause text after the wrapped error's own display.
  CoreError one = CoreError::with_cause(CoreError(ErrorKind::InvalidBounds, "b"), cause);
  EXPECT_EQ(one.display(), "invalid bounds: b - caused by: c");
  // Wrapping an error that already has a cause keeps the older cause first in the text.
  CoreError two = CoreError::with_cause(one, std::make_shared<ov::TextCause>("d"));
  EXPECT_EQ(two.display(), "invalid bounds: b - caused by: c - caused by: d");
  CoreError copy = two;  // deep copy of the owned inner chain
  EXPECT_EQ(copy.display(), two.display());
  ASSERT_NE(copy.inner(), nullptr);
  // The copy holds its own inner object but still displays the same.
  EXPECT_NE(copy.inner(), two.inner());
}

// Texts past the cap keep their start and end around a marker counting the
// bytes cut, never splitting a character, and never exceed the cap.
TEST(MessageCap, CutsTheMiddleBetweenCharacters) {
  constexpr std::size_t cap = ov::kMaxMessageBytes;
  EXPECT_EQ(ov::capped_message(""), "");
  EXPECT_EQ(ov::capped_message(std::string(cap, 'a')), std::string(cap, 'a'));
  const std::string cut = ov::capped_message(std::string(cap + 1, 'a'));
  // With cap + 1 bytes in, 49 bytes are cut: 32744 are kept at each end with the 24-byte marker
  // between them, so the cap is 65536 and the result is 24 bytes under it.
  EXPECT_EQ(cut, std::string(32744, 'a') + " [... 49 bytes cut ...] " + std::string(32744, 'a'));
  // Units of two, three and four bytes, and a unit offset by two ASCII bytes, make naive cut
  // points fall inside characters.
  for (const std::string unit : {"a", "\u00e9", "\u20ac", "\U0001F600", "ab\U0001F600"}) {
    for (const std::size_t size : {cap + 1, cap + 7, 3 * cap, 20 * cap}) {
      std::string text = "<start>";
      while (text.size() < size - 5) text += unit;
      text += "<end>";
      const std::string out = ov::capped_message(text);
      ASSERT_LE(out.size(), cap) << unit << " " << size;
      EXPECT_TRUE(ov::util::is_valid_utf8(out)) << unit << " " << size;
      EXPECT_TRUE(out.starts_with("<start>") && out.ends_with("<end>"));
      const std::size_t marker = out.find(" [... ");
      ASSERT_NE(marker, std::string::npos);
      const std::size_t end = out.find(" bytes cut ...] ", marker);
      ASSERT_NE(end, std::string::npos);
      // The marker's number is parsed back: 6 is the length of " [... " and 16 is the length of "
      // bytes cut ...] ".
      const std::size_t removed = std::stoul(out.substr(marker + 6, end - marker - 6));
      const std::size_t tail = out.size() - end - 16;
      // The kept head, the removed bytes and the kept tail must account for every input byte.
      EXPECT_EQ(marker + removed + tail, text.size());
      EXPECT_EQ(text.substr(0, marker), out.substr(0, marker));
      EXPECT_EQ(text.substr(text.size() - tail), out.substr(out.size() - tail));
    }
  }
}

TEST(CoreErrorDebug, StructuralForms) {
  EXPECT_EQ(CoreError(ErrorKind::DifferentEnvironments).debug(), "DifferentEnvironments");
  // Unlike display, debug wraps payloads in ErrString(...) and escapes quotes.
  EXPECT_EQ(CoreError(ErrorKind::VariableExists, "x\"y").debug(),
            "VariableExists(ErrString(\"x\\\"y\"))");
  EXPECT_EQ(CoreError(ErrorKind::VariableNameInvalid, "n", "r").debug(),
            "VariableNameInvalid(\"n\", ErrString(\"r\"))");
  EXPECT_EQ(CoreError::transformation("m").debug(),
            "Transformation { msg: ErrString(\"m\"), record: None }");
  EXPECT_EQ(CoreError::infeasible("l", "r", std::make_shared<ov::ErasedRecord>()).debug(),
            "Infeasible { location: \"l\", reason: \"r\", record: Some(ErasedRecord(..)) }");
  // debug(true) prints one field per line with four-space indentation and trailing commas.
  EXPECT_EQ(CoreError::transformation("m").debug(true),
            "Transformation {\n    msg: ErrString(\"m\"),\n    record: None,\n}");
  EXPECT_EQ(CoreError(ErrorKind::Dtype, "t").debug(true), "Dtype(\n    ErrString(\"t\"),\n)");
  CoreError wc = CoreError::with_cause(CoreError(ErrorKind::Dtype, "t"),
                                       std::make_shared<ov::TextCause>("c"));
  // WithCause shows the wrapped error's debug form followed by the quoted cause text.
  EXPECT_EQ(wc.debug(), "WithCause(Dtype(ErrString(\"t\")), \"c\")");
}

TEST(CoreErrorConversions, FromNeighbouringLayers) {
  EXPECT_EQ(CoreError::from_enum_parse().display(), "decoding failed: Matching variant not found");
  EXPECT_EQ(CoreError::from_io("No such file").display(), "compression failed: No such file");
  // An empty path adds nothing between the Protobuf prefix and the message.
  ov::DecodeError empty{"invalid varint", {}};
  EXPECT_EQ(CoreError::from_decode(empty).display(),
            "decoding failed: failed to decode Protobuf message: invalid varint");
  ov::DecodeError nested{"buffer underflow", {{"SerModel", "objective"}, {"SerExpr", "linear"}}};
  // Each path entry prints as Type.field followed by ": ", outermost first.
  EXPECT_EQ(CoreError::from_decode(nested).text(),
            "failed to decode Protobuf message: SerModel.objective: SerExpr.linear: buffer underflow");
  EXPECT_EQ(CoreError::from_uniform_empty_range().kind(), ErrorKind::RandomSampling);
  EXPECT_EQ(CoreError::from_uniform_non_finite().display(),
            "random sampling failed due to: Non-finite range in uniform distribution");
}

TEST(CoreErrorResult, PropagationMacros) {
  auto fails = []() -> ov::Result<int> { return CoreError(ErrorKind::Dtype, "d"); };
  auto chain = [&]() -> ov::Result<int> {
    // OV_ASSIGN returns the failed Result from chain, so v + 1 never runs and the Dtype kind
    // reaches r.
    OV_ASSIGN(int v, fails());
    return v + 1;
  };
  auto r = chain();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Dtype);
  // Unwrapping an error is a fault, not undefined behaviour.
  EXPECT_THROW((void)r.value(), ov::Fault);
  // Asking a successful Result or a default Status for its error throws too.
  EXPECT_THROW((void)ov::Result<int>(1).error(), ov::Fault);
  EXPECT_THROW((void)ov::Status().error(), ov::Fault);
}

}  // namespace
