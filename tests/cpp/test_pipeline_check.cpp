/*
 * Tests PassManager::check_requirements, which walks a plan with a set of satisfied keys and fails
 * at the first step whose required key is missing. It also tests check_nesting and the collect_*
 * key unions. Each step adds the keys it provides and drops the ones it invalidates, and pipelines
 * share the set with the steps around them. Each if-else branch starts from the same set, and only
 * keys that every branch ends up holding count afterwards. Failures come back as External errors
 * without a record; the check helper turns them into core error text.
 */
#include <gtest/gtest.h>

#include "pipeline/manager.hpp"
#include "pipeline_test_util.hpp"

namespace {

using namespace ov::pipeline;
using namespace ov::pipeline::testing;

// "ok", or the message the pass manager raises for the failure.
std::string check(const Steps& steps, KeySet satisfied = {}) {
  // satisfied is a per-call copy, so keys gained in one case never reach the next.
  PlanStatus f = PassManager::check_requirements(steps, satisfied);
  if (!f) return "ok";
  // A requirement check never attaches a record, whatever fails.
  EXPECT_EQ(f->error.kind(), TranspilerErrorKind::External);
  EXPECT_FALSE(f->record);
  return transpiler_error_into_core_error_with_record(std::move(*f)).display();
}

// A failure at top level shows this prefix twice; a failure inside a branch adds one more.
const std::string kTwice = "transformation error: transformation error: ";

struct Case {
  const char* what;
  Steps steps;
  std::string want;
};

template <std::size_t N>
void expect_checks(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(check(c.steps), c.want) << c.what;
}

// The analysis is named "A" plus the key it provides.
PlanStep analysis(const char* key) { return step<FakeAnalysis>(std::string("A") + key, key); }
// Keys lists requires, provides and invalidates in that order, as the KeyUnions test below
// confirms.
PlanStep transform(const char* name, Keys keys) { return step<FakeTransform>(name, keys); }
PlanStep if_else(std::vector<Steps> branches) {
  // The step's own keys name "ignored", which no case provides, yet branch cases pass; with
  // branches present the check goes by the branches. The two branchless cases below show the
  // step's own keys counting when there are none.
  return step<FakeControlFlow>("cf", Keys{{"ignored"}, {"ignored"}, {}}, std::move(branches));
}

TEST(RequirementCheck, Plans) {
  // "first missing key" reports 'a' because keys are tested in the order listed. "invalidated
  // before a composite" shows that T removing k makes K fail even though an analysis provided k
  // earlier.
  const Case cases[] = {
      {"empty", {}, "ok"},
      {"unsatisfied names the pass", {transform("T", {{"k"}})},
       kTwice + "pass 'T' requires 'k' to be satisfied first"},
      {"first missing key", {transform("T", {{"a", "b"}})},
       kTwice + "pass 'T' requires 'a' to be satisfied first"},
      {"analysis provides", {analysis("k"), transform("T", {{"k"}})}, "ok"},
      {"invalidated before a composite",
       {analysis("k"), transform("T", {{}, {}, {"k"}}),
        step<FakeComposite>("K", "z", Keys{{"k"}})},
       kTwice + "pass 'K' requires 'k' to be satisfied first"},
      {"meta provides", {step<FakeMeta>("M", "k"), transform("T", {{"k"}})}, "ok"},
      {"pipeline shares the set", {pipeline("L", {analysis("k")}), transform("T", {{"k"}})}, "ok"},
      {"failure inside a pipeline is unchanged", {pipeline("L", {transform("T", {{"k"}})})},
       kTwice + "pass 'T' requires 'k' to be satisfied first"},
      {"one branch provides", {if_else({{analysis("k")}, {}}), transform("T", {{"k"}})},
       kTwice + "pass 'T' requires 'k' to be satisfied first"},
      {"both branches provide",
       {if_else({{analysis("k")}, {analysis("k"), analysis("j")}}), transform("T", {{"k"}})}, "ok"},
      {"both branches invalidate",
       {analysis("k"), if_else({{transform("X", {{}, {}, {"k"}})}, {transform("Y", {{}, {}, {"k"}})}}),
        transform("T", {{"k"}})},
       kTwice + "pass 'T' requires 'k' to be satisfied first"},
      {"a failing branch wraps once more", {if_else({{}, {transform("T", {{"k"}})}})},
       "transformation error: " + kTwice + "pass 'T' requires 'k' to be satisfied first"},
      {"control flow without branches provides",
       {step<FakeControlFlow>("C", Keys{{}, {"k"}, {}}, std::vector<Steps>{}), transform("T", {{"k"}})},
       "ok"},
      {"control flow without branches is tested",
       {step<FakeControlFlow>("C", Keys{{"q"}, {}, {}}, std::vector<Steps>{})},
       kTwice + "pass 'C' requires 'q' to be satisfied first"},
      {"invalidate then provide keeps the key",
       {step<FakeComposite>("K", "k", Keys{{}, {}, {"k"}}), transform("T", {{"k"}})}, "ok"},
  };
  expect_checks(cases);
}

// Branches are checked against one set, each undoing its changes: what a
// branch removes and gives back, or changes in a branch nested in it, must
// come out as if every branch had had a copy of its own.
TEST(RequirementCheck, BranchesUndoTheirChanges) {
  const PlanStep drop_k = transform("drop", {{}, {}, {"k"}});
  // In "removed in a branch, given back after it", the then branch drops k so k is gone after the
  // if-else, and the following analysis restores it for T. The last case shows the else branch
  // checked from the starting set, not from the one the then branch left.
  const Case cases[] = {
      {"removed and given back in a branch", {analysis("k"), if_else({{drop_k, analysis("k")}, {}}),
                                              transform("T", {{"k"}})}, "ok"},
      {"removed in a branch, given back after it", {analysis("k"), if_else({{drop_k}, {}}), analysis("k"),
                                                    transform("T", {{"k"}})}, "ok"},
      {"given in both branches of a nested step",
       {if_else({{if_else({{analysis("k")}, {analysis("k")}})}, {analysis("k")}}), transform("T", {{"k"}})},
       "ok"},
      {"given in one branch of a nested step",
       {if_else({{if_else({{analysis("k")}, {}})}, {analysis("k")}}), transform("T", {{"k"}})},
       kTwice + "pass 'T' requires 'k' to be satisfied first"},
      {"a branch sees none of its sibling's changes",
       {if_else({{analysis("k")}, {transform("T", {{"k"}})}})},
       "transformation error: " + kTwice + "pass 'T' requires 'k' to be satisfied first"},
  };
  expect_checks(cases);
}

// A step met again takes the outcome found before only when the keys its
// branches name are held as they were then; keys they do not name do not
// matter.
TEST(RequirementCheck, AStepMetAgainTakesItsOutcomeOnlyForTheSameKeys) {
  const PlanStep needs_j = if_else({{transform("X", {{"j"}})}, {}});
  const PlanStep gives_k = if_else({{analysis("k")}, {analysis("k")}});
  const PlanStep drop_j = transform("drop", {{}, {}, {"j"}});
  const PlanStep drop_k = transform("drop", {{}, {}, {"k"}});
  // In the first case needs_j passes twice with j held; after drop_j the third meeting cannot
  // reuse the earlier outcome and fails on X. In the last two cases each reused gives_k outcome
  // adds k back after a drop_k, but the final drop_k is not undone, so T fails.
  const Case cases[] = {
      {"met three times, the key gone before the third",
       {analysis("j"), needs_j, needs_j, drop_j, needs_j},
       "transformation error: " + kTwice + "pass 'X' requires 'j' to be satisfied first"},
      {"met three times with other keys changing between", {analysis("j"), needs_j, analysis("a"), needs_j,
                                                             analysis("b"), needs_j}, "ok"},
      {"an outcome taken again changes the keys again",
       {gives_k, drop_k, gives_k, drop_k, gives_k, transform("T", {{"k"}})}, "ok"},
      {"and undoes nothing after it", {gives_k, drop_k, gives_k, drop_k, gives_k, drop_k, transform("T", {{"k"}})},
       kTwice + "pass 'T' requires 'k' to be satisfied first"},
  };
  expect_checks(cases);
}

// 99 levels of pipelines and branches below the manager's steps pass, 100
// are refused with the same unboxed failure however they nest, before any
// requirement is tested (the first step's is unmet).
TEST(RequirementCheck, RefusesPlansNestedTooDeep) {
  for (bool through_branches : {false, true}) {
    for (std::size_t levels : {kMaxNestedLevels, kMaxNestedLevels + 1}) {
      Steps steps;
      for (std::size_t i = 0; i < levels; ++i) {
        // Each level wraps the previous list, either as a pipeline or as the else branch of an
        // if-else with an empty then branch.
        steps = {through_branches ? if_else({{}, steps}) : pipeline("p", std::move(steps))};
      }
      // T's requirement is unmet and T comes first. The too-deep plan therefore reports
      // PlanTooDeep rather than T, which shows depth is checked before requirements. At exactly
      // kMaxNestedLevels the check reaches T and fails External.
      steps.insert(steps.begin(), transform("T", {{"k"}}));
      KeySet none;
      PlanStatus f = PassManager::check_requirements(steps, none);
      ASSERT_TRUE(f);
      EXPECT_FALSE(f->record);
      if (levels == kMaxNestedLevels) {
        EXPECT_EQ(f->error.kind(), TranspilerErrorKind::External) << through_branches;
        continue;
      }
      EXPECT_EQ(f->error.kind(), TranspilerErrorKind::PlanTooDeep) << through_branches;
      // The conversion adds a single "transformation error: " prefix here, not two.
      EXPECT_EQ(transpiler_error_into_core_error(std::move(f->error)).display(),
                "transformation error: pipelines and if-else passes nest deeper than 99 levels");
    }
  }
}

// The nesting alone agrees with the full check at every level and through
// branches; a list shared by both branches of every level is measured once.
TEST(RequirementCheck, NestingAloneMatchesTheCheck) {
  auto nested = [](std::size_t levels, bool through_branch) {
    Steps steps;
    for (std::size_t i = 0; i < levels; ++i) {
      // With through_branch, even levels wrap the previous list as an if-else's then branch and
      // odd levels as a pipeline.
      steps = {through_branch && i % 2 == 0 ? if_else({steps, {}}) : pipeline("p", std::move(steps))};
    }
    return steps;
  };
  for (bool through_branch : {false, true}) {
    for (std::size_t levels : {kMaxRecordDepth - 2, kMaxRecordDepth - 1, kMaxRecordDepth}) {
      const Steps steps = nested(levels, through_branch);
      for (std::size_t level : {std::size_t{1}, std::size_t{2}}) {
        KeySet none;
        PlanStatus f = PassManager::check_nesting(steps, level);
        const bool refused = f.has_value();
        // check_nesting refuses when levels plus the starting level exceed kMaxRecordDepth. For
        // example, kMaxRecordDepth - 1 levels pass at level 1 and are refused at level 2.
        EXPECT_EQ(refused, levels + level > kMaxRecordDepth) << levels << " at " << level;
        if (refused) {
          EXPECT_EQ(f->error.kind(), TranspilerErrorKind::PlanTooDeep);
        }
        if (level == 1) {
          // At level 1 the nesting check alone must agree with the full requirement check on
          // whether the plan is refused.
          EXPECT_EQ(refused, PassManager::check_requirements(steps, none).has_value()) << levels;
        }
      }
    }
  }
  Steps shared;
  // Both branches hold the same list at each of 80 levels, so walking every path would mean 2^80
  // visits; the check must still return without refusing.
  for (int i = 0; i < 80; ++i) shared = {if_else({shared, shared})};
  EXPECT_FALSE(PassManager::check_nesting(shared, 1));
}

// The unions walk into pipelines but not into control-flow branches. For example, "a" from inside
// L and T's "r0" and "i2" appear, "hidden" inside C's branch does not, and C's own rc, pc and ic
// do. Each result comes out sorted.
TEST(KeyUnions, WalkPipelinesNotBranches) {
  const Steps steps = {
      step<FakeAnalysis>("b", "b", Keys{{"r1"}}),
      pipeline("L", {step<FakeAnalysis>("a", "a"), transform("T", {{"r0"}, {}, {"i2"}})}),
      step<FakeComposite>("K", "c", Keys{{}, {}, {"i1"}}),
      step<FakeMeta>("M", "m"),
      step<FakeControlFlow>("C", Keys{{"rc"}, {"pc"}, {"ic"}},
                            std::vector<Steps>{{step<FakeAnalysis>("hidden", "hidden")}}),
  };
  auto list = [](const SortedKeys& s) { return std::vector<std::string>(s.begin(), s.end()); };
  SortedKeys r, p, i;
  collect_requires(steps, r);
  collect_provides(steps, p);
  collect_invalidates(steps, i);
  EXPECT_EQ(list(r), (std::vector<std::string>{"r0", "r1", "rc"}));
  EXPECT_EQ(list(p), (std::vector<std::string>{"a", "b", "c", "m", "pc"}));
  EXPECT_EQ(list(i), (std::vector<std::string>{"i1", "i2", "ic"}));
  // Byte order: upper case and ASCII before anything above U+007F.
  SortedKeys bytes{"é", "Z", "a"};
  EXPECT_EQ(list(bytes), (std::vector<std::string>{"Z", "a", "é"}));
}

}  // namespace
