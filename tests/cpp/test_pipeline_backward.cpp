/*
 * Tests record_backward, which maps a Solution back through a TransformationRecord by calling the
 * backward function registered under each transformation entry's id. The marker functions append a
 * number to counts, which makes the order of calls visible. The tests cover that order across
 * nested pipelines, the move of obj_values into raw_energies, lookup and tag failures, the nesting
 * limit, and backward functions that recurse while other threads walk. The suite registers the
 * built-ins and its two markers once in SetUpTestSuite, before any test uses them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "passes/builtin_passes.hpp"
#include "pipeline/registry.hpp"

namespace {

using namespace ov::pipeline;
using ov::core::Solution;

// Appends its own tag to the counts, so the order of the calls shows.
BackwardFn marker(std::uint64_t mark) {
  // The Solution is taken by value, changed and returned, so each call hands its result to the
  // next entry in the walk.
  return [mark](const ErasedArtifact&, Solution s) -> TResult<Solution> {
    s.counts.push_back(mark);
    return s;
  };
}

class BackwardWalk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ov::passes::register_core_backwards();
    BackwardRegistry::instance().insert("test::one", marker(1));
    BackwardRegistry::instance().insert("test::two", marker(2));
  }
};

// The id serves as the registry key; markers ignore the artifact, so the default empty tag is
// enough for them.
PassEntry transform(const char* id, const char* tag = "") {
  return PassEntry::transform(id, id, ErasedArtifact{tag, {}});
}

TEST_F(BackwardWalk, VisitsEntriesLastToFirst) {
  Solution s;
  s.obj_values = std::vector<double>{1.0, -2.0};
  s.raw_energies = std::vector<double>{9.0};
  // Walking last to first gives test::two (2), skips the meta entry, walks the pipeline's inner
  // entries last to first (2, then 1), skips the analysis and ends with test::one (1), which gives
  // {2, 2, 1, 1}.
  const TransformationRecord r{{
      transform("test::one"),
      PassEntry::analysis("a"),
      PassEntry::pipeline("p", TransformationRecord{{transform("test::one"), transform("test::two")}}),
      PassEntry::meta_analysis("m"),
      transform("test::two"),
  }};
  auto mapped = record_backward(r, s);
  ASSERT_TRUE(mapped.ok());
  EXPECT_EQ(mapped.value().counts, (std::vector<std::uint64_t>{2, 2, 1, 1}));
  // obj_values replaces the earlier raw_energies {9.0} and is then cleared.
  EXPECT_EQ(mapped.value().raw_energies, (std::vector<double>{1.0, -2.0}));
  EXPECT_FALSE(mapped.value().obj_values);
}

TEST_F(BackwardWalk, EmptyRecordMovesObjectiveValues) {
  Solution s;
  s.obj_values = std::vector<double>{3.0};
  auto mapped = record_backward({}, s);
  ASSERT_TRUE(mapped.ok());
  EXPECT_EQ(mapped.value().raw_energies, (std::vector<double>{3.0}));
  Solution plain;
  plain.raw_energies = std::vector<double>{4.0};
  EXPECT_EQ(record_backward({}, plain).value().raw_energies, (std::vector<double>{4.0}));
}

TEST_F(BackwardWalk, Failures) {
  struct Case {
    TransformationRecord record;
    const char* text;
  };
  // In the first case other::pass is the last entry, so it is visited first and the walk fails
  // before test::two runs. In the second case the built-in checks that the artifact's tag equals
  // its own id.
  const Case cases[] = {
      {{{transform("test::two"), transform("other::pass")}}, "unregistered pass for backwards 'other::pass'"},
      {{{transform("orvo_model::ge-to-le-constraints", "wrong")}},
       "artifact type mismatch: expected 'orvo_model::ge-to-le-constraints', found 'wrong'"},
  };
  for (const Case& c : cases) {
    auto mapped = record_backward(c.record, Solution{});
    ASSERT_FALSE(mapped.ok());
    EXPECT_EQ(mapped.error().display(), c.text);
  }
  // The built-ins that leave solutions alone take their own tags.
  for (std::string_view id : {"orvo_model::equality-constraints-to-quadratic-penalty",
                              "orvo_model::ge-to-le-constraints", "orvo_model::reduce-inverted-binary"}) {
    // The artifact data {7} is accepted by each of these built-ins, provided the tag matches.
    const TransformationRecord r{{PassEntry::transform(std::string(id), "x", {std::string(id), {7}})}};
    EXPECT_TRUE(record_backward(r, Solution{}).ok()) << id;
  }
}

TEST_F(BackwardWalk, RefusesRecordsNestedTooDeep) {
  TransformationRecord r;
  // Each loop pass wraps the previous record in one more pipeline entry; kMaxNestedLevels
  // wrappings are accepted, and one more is refused.
  for (std::size_t i = 0; i < kMaxNestedLevels; ++i) r = {{PassEntry::pipeline("p", std::move(r))}};
  EXPECT_TRUE(record_backward(r, Solution{}).ok());
  r = {{PassEntry::pipeline("p", std::move(r))}};
  auto mapped = record_backward(r, Solution{});
  ASSERT_FALSE(mapped.ok());
  EXPECT_EQ(mapped.error().kind(), TranspilerErrorKind::RecordTooDeep);
  EXPECT_EQ(mapped.error().display(),
            "transformation record nests pipelines and if-else passes deeper than 99 levels");
}

// A backward function that walks another record itself, while other threads
// walk too: the registry's lock is not held while it runs.
TEST_F(BackwardWalk, FunctionsMayWalkAgainAndRunConcurrently) {
  // This is registered inside the test because the function itself calls record_backward; with the
  // registry lock held during the call, that would block.
  BackwardRegistry::instance().insert(
      "test::nested", [](const ErasedArtifact&, Solution s) -> TResult<Solution> {
        return record_backward(TransformationRecord{{transform("test::one")}}, std::move(s));
      });
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto m = record_backward(TransformationRecord{{transform("test::nested")}}, Solution{});
        if (m.ok() && m.value().counts == std::vector<std::uint64_t>{1}) ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Four threads run 200 walks each; every walk must end with counts {1}, which comes from the
  // inner test::one marker.
  EXPECT_EQ(ok.load(), 800);
}

}  // namespace
