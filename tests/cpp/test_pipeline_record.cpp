/*
 * Tests lookups and depth of a TransformationRecord. find_exact and find_partial search the
 * entries in order, reaching a pipeline's nested record before the outer entries that follow it,
 * and match either an entry's pass_name or its name. Partial search ignores case using full
 * Unicode lower-casing, while exact search compares as written and finds nothing for an empty
 * query. depth counts nesting levels, and copying a record copies its nested records too.
 */
#include <gtest/gtest.h>

#include "pipeline/record.hpp"

namespace {

using namespace ov::pipeline;

TransformationRecord rec(std::vector<PassEntry> entries) { return TransformationRecord{std::move(entries)}; }

// Which entry a search finds, by its kind and first non-empty text.
std::string found(const PassEntry* e) {
  if (e == nullptr) return "none";
  // The kind prints as its enumerator value. In these cases transform is 0, analysis 1,
  // meta-analysis 2, pipeline 3, control-flow 4 and composite 5.
  return std::to_string(static_cast<int>(e->kind)) + ":" +
         (e->pass_name.empty() ? e->name : e->pass_name);
}

TEST(RecordSearch, ExactAndPartial) {
  // The control-flow entry can be found by its pass name "branch" or by its own name
  // "branch-then". The composite's texts test non-ASCII case folding.
  const TransformationRecord r = rec({
      PassEntry::transform("orvo_model::change-sense", "change-sense", {}),
      PassEntry::pipeline("p", rec({PassEntry::analysis("a")})),
      PassEntry::analysis("a"),
      PassEntry::control_flow("branch", "branch-then", {}),
      PassEntry::meta_analysis("ABCD"),
      PassEntry::composite("x::İd", "Straße", {}),
  });
  struct Case {
    const char* query;
    bool exact;
    std::string want;
  };
  const Case cases[] = {
      {"change-sense", true, "0:change-sense"},
      {"orvo_model::change-sense", true, "0:change-sense"},
      {"sense", false, "0:change-sense"},
      {"a", true, "1:a"},  // the pipeline's nested entry wins over the later outer one
      {"p", true, "3:p"},
      {"branch", true, "4:branch"},
      {"branch-then", true, "4:branch"},
      {"abc", false, "2:ABCD"},
      {"abcd", true, "none"},  // exact never ignores case
      {"straße", false, "5:Straße"},
      {"i̇d", false, "5:Straße"},  // full lower-casing: İ becomes i and a combining dot
      {"", true, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found(c.exact ? r.find_exact(c.query) : r.find_partial(c.query)), c.want) << c.query;
  }
  EXPECT_EQ(TransformationRecord{}.find_exact("a"), nullptr);
}

TEST(RecordDepth, CountsNestingAndCopiesDeeply) {
  TransformationRecord r = rec({PassEntry::analysis("x")});
  // Each pass wraps the record in one more pipeline entry. One level plus four wraps gives a depth
  // of 5, while an empty record still counts as 1.
  for (int i = 0; i < 4; ++i) r = rec({PassEntry::pipeline("p", std::move(r))});
  EXPECT_EQ(r.depth(), 5u);
  EXPECT_EQ(TransformationRecord{}.depth(), 1u);

  // Both outer levels hold a pipeline named p. Renaming the copy's nested entry must leave the
  // original's nested entry untouched, which shows the copy is deep.
  TransformationRecord copy = r;
  copy.entries[0].record.entries[0].name = "changed";
  EXPECT_EQ(r.entries[0].record.entries[0].name, "p");
}

}  // namespace
