/*
 * Tests the text and conversion of pipeline errors. It covers the display of every TranspilerError
 * kind and of BuiltinPassError, error_chain_text joining a chain of sources, and
 * transpiler_error_into_core_error with and without a transformation record. Link and CoreLink are
 * small BoxedError types that build chains by hand. CoreLink also answers as_core_error, which
 * lets the conversion find a core error in the middle of a chain.
 */
#include <gtest/gtest.h>

#include "pipeline/errors.hpp"

namespace {

using namespace ov::pipeline;
using ov::CoreError;
using ov::ErrorKind;

struct TextCase {
  TranspilerError error;
  const char* text;
};

TEST(TranspilerErrorText, EveryKind) {
  const TextCase cases[] = {
      {TranspilerError::missing_analysis("k"), "missing analysis pass 'k'"},
      {TranspilerError::mismatched_analysis_type("k", "T"),
       "mismatched analysis pass type 'T' for key 'k'"},
      {TranspilerError::unsatisfied_requirement("p", "k"),
       "pass 'p' requires 'k' to be satisfied first"},
      {TranspilerError::unregistered_backward("x::y"), "unregistered pass for backwards 'x::y'"},
      {TranspilerError::artifact_type_mismatch("a", "b"),
       "artifact type mismatch: expected 'a', found 'b'"},
      {TranspilerError::query_failed("must not be empty", std::nullopt),
       "query failed: must not be empty"},
      {TranspilerError::query_failed("no exact entry match found", "abc"),
       "query failed: no exact entry match found for 'abc'"},
      {TranspilerError::external(CoreError(ErrorKind::Internal, "x")),
       "external: internal OrvoModel error: 'x'"},
      {TranspilerError::model_infeasible("here", "why"), "model is infeasible at here: why"},
      {TranspilerError::plan_too_deep(), "pipelines and if-else passes nest deeper than 99 levels"},
      {TranspilerError::record_too_deep(),
       "transformation record nests pipelines and if-else passes deeper than 99 levels"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

TEST(BuiltinPassErrorText, TextsSourcesAndDebug) {
  // The inner error is held through a shared_ptr so external can box it; source() returns that
  // same object.
  auto inner = std::make_shared<const BuiltinPassError>(BuiltinPassError::analysis("a", "m"));
  const BuiltinPassError external = BuiltinPassError::external(inner);
  EXPECT_EQ(BuiltinPassError::transformation("t", "m").display(), "transformation 't' failed: m");
  EXPECT_EQ(BuiltinPassError::backward("i", "m").display(), "backward 'i' failed: m");
  EXPECT_EQ(BuiltinPassError::infeasible("l", "r").display(), "model is infeasible at l: r");
  EXPECT_EQ(BuiltinPassError::analysis("a", "m").debug(), "Analysis { name: \"a\", msg: \"m\" }");
  // The external kind shows its boxed error and has it as its source; the
  // chain shows it once.
  EXPECT_EQ(external.source(), inner.get());
  // The external error's display already ends with the inner text, so the chain does not add it
  // again.
  EXPECT_EQ(error_chain_text(external), "external: analysis 'a' failed: m");
}

// A chain of three links with a core error in the middle or at the end.
class Link : public BoxedError {
 public:
  // display returns the stored text and source returns the next link; a null source ends the
  // chain.
  Link(std::string text, std::shared_ptr<const BoxedError> source)
      : text_(std::move(text)), source_(std::move(source)) {}
  std::string display() const override { return text_; }
  const BoxedError* source() const override { return source_.get(); }

 private:
  std::string text_;
  std::shared_ptr<const BoxedError> source_;
};

// A core error with a source of its own.
class CoreLink : public BoxedError {
 public:
  CoreLink(CoreError e, std::shared_ptr<const BoxedError> source)
      : e_(std::move(e)), source_(std::move(source)) {}
  std::string display() const override { return e_.display(); }
  const BoxedError* source() const override { return source_.get(); }
  // Exposing the CoreError lets the conversion stop at this link as the first core cause.
  const CoreError* as_core_error() const override { return &e_; }

 private:
  CoreError e_;
  std::shared_ptr<const BoxedError> source_;
};

std::shared_ptr<const ov::TextCause> cause(const char* text) {
  return std::make_shared<const ov::TextCause>(text);
}

TEST(ErrorChain, JoinsEveryLink) {
  auto c = std::make_shared<Link>("c", nullptr);
  auto b = std::make_shared<Link>("b", c);
  // Links are joined with " - caused by: "; a single link shows only its own text.
  EXPECT_EQ(error_chain_text(Link("a", b)), "a - caused by: b - caused by: c");
  EXPECT_EQ(error_chain_text(Link("a", nullptr)), "a");
}

// A link whose text already ends in its cause does not repeat it; the links
// after it still follow.
TEST(ErrorChain, ShowsACauseOnce) {
  struct Case {
    const char* a;
    const char* b;
    const char* c;
    const char* text;
  };
  // Row 1: "x: boom" ends with "boom", so b is dropped but c still follows. Row 3: c "b" is
  // dropped as well, because the text still ends with it. Row 4: "B" stays, since the match is
  // case sensitive. Row 5: "boom x" only begins with "boom", so b stays. Row 6: an empty b is
  // dropped.
  const Case cases[] = {
      {"x: boom", "boom", "c", "x: boom - caused by: c"},
      {"a", "b - caused by: c", "c", "a - caused by: b - caused by: c"},
      {"a - caused by: b", "b", "b", "a - caused by: b"},
      {"a", "b", "B", "a - caused by: b - caused by: B"},
      {"boom x", "boom", "c", "boom x - caused by: boom - caused by: c"},
      {"a", "", "c", "a - caused by: c"},
  };
  for (const auto& t : cases) {
    auto c = std::make_shared<Link>(t.c, nullptr);
    auto b = std::make_shared<Link>(t.b, c);
    EXPECT_EQ(error_chain_text(Link(t.a, b)), t.text) << t.a << " / " << t.b << " / " << t.c;
  }
}

TEST(IntoCoreError, ExternalKeepsTheFirstCoreCause) {
  // No core error in the chain: a plain Transformation.
  CoreError plain = transpiler_error_into_core_error(
      TranspilerError::external(std::make_shared<Link>("a", nullptr)));
  EXPECT_EQ(plain.kind(), ErrorKind::Transformation);
  EXPECT_EQ(plain.display(), "transformation error: a");

  // A WithCause first: the result is WithCause around Transformation, the
  // message the chain (its cause shown once, though it is text and source).
  CoreError with = CoreError::with_cause(CoreError(ErrorKind::Internal, "boom"), cause("py"));
  // The WithCause error is passed directly as the external error's source.
  CoreError converted = transpiler_error_into_core_error(TranspilerError::external(with));
  ASSERT_EQ(converted.kind(), ErrorKind::WithCause);
  EXPECT_EQ(converted.inner()->kind(), ErrorKind::Transformation);
  EXPECT_EQ(converted.inner()->text(),
            "internal OrvoModel error: 'boom' - caused by: py");
  EXPECT_EQ(converted.cause()->display(), "py");

  // A plain core error first hides a later WithCause.
  auto later = std::make_shared<CoreErrorBox>(with);
  // The chain runs outer, then the Decoding CoreLink, then the boxed WithCause. The Decoding error
  // is met first, so no cause is carried over.
  auto chain = std::make_shared<Link>(
      "outer", std::make_shared<CoreLink>(CoreError(ErrorKind::Decoding, "d"), later));
  CoreError kept = transpiler_error_into_core_error(TranspilerError::external(chain));
  EXPECT_EQ(kept.kind(), ErrorKind::Transformation);
  EXPECT_EQ(kept.cause(), nullptr);
}

TEST(IntoCoreError, InfeasibleAndTheOtherKinds) {
  // Infeasible keeps its own kind and text, with no transformation prefix.
  CoreError inf = transpiler_error_into_core_error(TranspilerError::model_infeasible("l", "r"));
  EXPECT_EQ(inf.kind(), ErrorKind::Infeasible);
  EXPECT_EQ(inf.display(), "model is infeasible at l: r");
  CoreError unreg = transpiler_error_into_core_error(TranspilerError::unregistered_backward("p"));
  EXPECT_EQ(unreg.display(), "transformation error: unregistered pass for backwards 'p'");
  // A conversion without a record leaves record() null.
  EXPECT_EQ(unreg.record(), nullptr);
  // The nesting bound is ours and documented: a refused plan, never Internal.
  CoreError deep = transpiler_error_into_core_error(TranspilerError::plan_too_deep());
  EXPECT_EQ(deep.kind(), ErrorKind::Transformation);
  EXPECT_EQ(deep.display(), "transformation error: pipelines and if-else passes nest deeper than 99 levels");
}

TEST(IntoCoreError, RecordTravelsErased) {
  // No record gives no record; an empty record is still attached and can be read back with zero
  // entries.
  CoreError without = transpiler_error_into_core_error_with_record(
      PlanFailure{TranspilerError::missing_analysis("k"), std::nullopt});
  EXPECT_EQ(without.record(), nullptr);

  CoreError empty = transpiler_error_into_core_error_with_record(
      PlanFailure{TranspilerError::missing_analysis("k"), TransformationRecord{}});
  ASSERT_NE(empty.record(), nullptr);
  const TransformationRecord* held = erased_record_value(*empty.record());
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->entries.empty());

  TransformationRecord r;
  r.entries.push_back(PassEntry::analysis("a"));
  CoreError inf = transpiler_error_into_core_error_with_record(
      PlanFailure{TranspilerError::model_infeasible("l", "r"), r});
  EXPECT_EQ(*erased_record_value(*inf.record()), r);
  // The debug form shows the record only as ErasedRecord(..), not its entries.
  EXPECT_EQ(inf.debug(), "Infeasible { location: \"l\", reason: \"r\", record: Some(ErasedRecord(..)) }");

  // Something else behind the handle is not taken for a record.
  ov::ErasedRecord other{std::make_shared<const int>(1), &typeid(int)};
  EXPECT_EQ(erased_record_value(other), nullptr);
}

}  // namespace
