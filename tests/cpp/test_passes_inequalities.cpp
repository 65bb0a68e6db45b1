/*
 * Tests three inequality passes: turning `>=` constraints into `<=`, turning `<=` constraints into
 * equalities with a bounded slack variable, and mapping solutions back by dropping slack columns.
 * The `<=` to equality pass reads per-constraint minimum values from the analysis cache, so the
 * fixture always runs `MinValueForConstraintAnalysis` first. Failure cases cover invalid slack
 * bounds and names, and cache entries that are missing, of the wrong type or incomplete.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/solution.hpp"
#include "pass_test_util.hpp"
#include "passes/ge_to_le/ge_to_le.hpp"
#include "passes/le_to_eq/le_to_eq.hpp"
#include "passes/min_value_for_constraint/min_value_for_constraint.hpp"

namespace {

using namespace ov::passes;
using namespace ov::passes::testing;
using ov::core::ColumnKind;
using ov::core::SampleColumn;
using ov::core::Solution;

// g is 2x - 3y + z - z >= 4; negating both sides gives the expected text, and the z terms cancel
// to a stored coefficient that must come out as +0.0, not -0.0. The `<=` and `==` constraints are
// left unchanged, and the artifact carries no data.
TEST(GeToLe, NegatesGreaterOrEqualOnly) {
  Model m = Model::with_new_environment(std::nullopt);
  for (const char* n : {"x", "y", "z"}) add(m, n, Vtype::Binary);
  Expression ge = linear(m, {{"x", 2.0}, {"y", -3.0}, {"z", 1.0}});
  ge.linear.add(idx(m, "z"), -1.0);
  constrain(m, std::move(ge), Comparator::Ge, 4.0, "g");
  constrain(m, linear(m, {{"x", 1.0}}), Comparator::Le, 1.0, "l");
  constrain(m, linear(m, {{"y", 1.0}}), Comparator::Eq, 1.0, "e");
  AnalysisCacheHolder cache;
  auto artifact = GeToLeConstraintsPass().forward(m, cache.context());
  ASSERT_TRUE(artifact.ok());
  EXPECT_EQ(artifact.value(), (ov::pipeline::ErasedArtifact{"orvo_model::ge-to-le-constraints", {}}));
  const auto& g = *m.constraints.find("g");
  EXPECT_EQ(constraint_text(m, "g"), "-2 x + 3 y <= -4");
  EXPECT_FALSE(std::signbit(g.lhs.linear.get(idx(m, "z"))));
  EXPECT_EQ(constraint_text(m, "l"), "x <= 1");
  EXPECT_EQ(constraint_text(m, "e"), "y == 1");
}

// x and y are binaries; r is a real with no bound on either side, so a slack built from it has an
// unbounded lower end.
class LeToEq : public ::testing::Test {
 protected:
  LeToEq() {
    add(m, "x", Vtype::Binary);
    add(m, "y", Vtype::Binary);
    (void)m.environment_id
        .add_variable("r", Vtype::Real,
                      ov::core::LazyBounds{ov::core::LazyBound::unlimited(),
                                           ov::core::LazyBound::unlimited()})
        .value();
  }
  // The analysis must be in the cache before the transform runs, because `le_to_eq_constraints`
  // looks up each constraint's minimum there.
  ov::pipeline::TResult<std::vector<std::string>> run() {
    EXPECT_TRUE(MinValueForConstraintAnalysis().run(m, cache.context(), cache.cache).ok());
    return le_to_eq_constraints(m, cache.context());
  }
  Model m = Model::with_new_environment(std::nullopt);
  AnalysisCacheHolder cache;
};

// Only the two `<=` constraints get slacks, returned in constraint order; c2 (`>=`) stays as it
// was. For c0 the slack is an integer in [0, 1]: 0 is the least x + y can reach and 1 is the
// right-hand side. For c1 the least value of r is unbounded, so the slack's lower bound is too.
TEST_F(LeToEq, AddsBoundedIntegerSlack) {
  constrain(m, linear(m, {{"x", 1.0}, {"y", 1.0}}), Comparator::Le, 1.0, "c0");
  constrain(m, linear(m, {{"r", 1.0}}), Comparator::Le, 3.0, "c1");
  constrain(m, linear(m, {{"x", 1.0}}), Comparator::Ge, 1.0, "c2");
  auto slack = run();
  ASSERT_TRUE(slack.ok()) << slack.error().display();
  EXPECT_EQ(slack.value(), (std::vector<std::string>{"slack_c0", "slack_c1"}));
  EXPECT_EQ(constraint_text(m, "c0"), "x + y - slack_c0 == 0");
  const auto s0 = m.environment_id.get_variable("slack_c0").value();
  EXPECT_EQ(s0.vtype().value(), Vtype::Integer);
  EXPECT_EQ(s0.bounds().value(),
            (ov::core::Bounds{ov::core::Bound::of(0.0), ov::core::Bound::of(1.0)}));
  const auto s1 = m.environment_id.get_variable("slack_c1").value();
  EXPECT_TRUE(s1.bounds().value().lower.unbounded);
  EXPECT_EQ(constraint_text(m, "c2"), "x >= 1");
}

// "slack_c0" is already taken, so the pass appends a suffix to the slack's name instead of
// failing.
TEST_F(LeToEq, TakenSlackNameFallsBack) {
  add(m, "slack_c0", Vtype::Real);
  constrain(m, linear(m, {{"x", 1.0}}), Comparator::Le, 1.0, "c0");
  auto slack = run();
  ASSERT_TRUE(slack.ok());
  // The holder of "slack_c0" has index 3, whose id is "Ef".
  EXPECT_EQ(slack.value(), (std::vector<std::string>{"slack_c0_Ef"}));
}

// The pass needs exactly one analysis. Its erased artifact is tagged with the equality-penalty
// pass name rather than its own, and its data decodes back to the list of slack names.
TEST_F(LeToEq, ArtifactCarriesThePenaltyTag) {
  constrain(m, linear(m, {{"x", 1.0}}), Comparator::Le, 1.0, "c0");
  ASSERT_TRUE(MinValueForConstraintAnalysis().run(m, cache.context(), cache.cache).ok());
  LeToEqConstraintsPass pass;
  ASSERT_EQ(pass.requires_().size(), 1u);
  EXPECT_EQ(pass.requires_()[0], "orvo_model::min-value-for-constraint");
  auto erased = pass.forward(m, cache.context());
  ASSERT_TRUE(erased.ok());
  EXPECT_EQ(erased.value().type_tag, "orvo_model::equality-constraints-to-quadratic-penalty");
  EXPECT_EQ(decode_le_to_eq_artifact(erased.value().data).value().slackvars,
            (std::vector<std::string>{"slack_c0"}));
}

TEST_F(LeToEq, Failures) {
  struct Case {
    const char* name;
    double rhs;
    const char* text;
  };
  // rhs 2.5 would give the integer slack a non-integer upper bound, and the space in "c 0" yields
  // an invalid slack name. Each error is matched only on its prefix.
  const Case cases[] = {
      {"c0", 2.5, "external: invalid bounds: Invalid upper bound for integer variable."},
      {"c 0", 1.0, "external: variable name 'slack_c 0' invalid: "},
  };
  for (const Case& c : cases) {
    m.constraints = {};
    constrain(m, linear(m, {{"x", 1.0}}), Comparator::Le, c.rhs, c.name);
    auto r = run();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display().rfind(c.text, 0), 0u) << r.error().display();
  }
  // After the loop, m still holds constraint "c 0". A missing entry and an entry of the wrong type
  // give the same "missing analysis" error. An entry of the right type without that constraint
  // fails inside the transform.
  AnalysisCacheHolder empty;
  EXPECT_EQ(le_to_eq_constraints(m, empty.context()).error().display(),
            "missing analysis pass 'orvo_model::min-value-for-constraint'");
  empty.cache.insert("orvo_model::min-value-for-constraint",
                     ov::pipeline::CachedResult::of(std::string("other")));
  EXPECT_EQ(le_to_eq_constraints(m, empty.context()).error().display(),
            "missing analysis pass 'orvo_model::min-value-for-constraint'");
  empty.cache.insert("orvo_model::min-value-for-constraint",
                     ov::pipeline::CachedResult::of(MinConstraintValues{}));
  EXPECT_EQ(le_to_eq_constraints(m, empty.context()).error().display(),
            "external: transformation 'le-to-eq-constraints' failed: cache does not contain an "
            "entry for constraint 'c 0'");
}

// Both slack names are dropped: "slack_c0" from the samples, and "slack_absent" without error even
// though it is not there. The remaining (x, y) rows are (1,0), (1,0) and (0,1), so the first two
// merge with count 2 + 3 = 5.
TEST(LeToEqBackward, DropsSlackColumnsAndMerges) {
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Binary, {1, 1, 0}});
  s.samples.insert("slack_c0", SampleColumn{ColumnKind::Integer, {0, 1, 0}});
  s.samples.insert("y", SampleColumn{ColumnKind::Binary, {0, 0, 1}});
  s.counts = {2, 3, 1};
  auto mapped = le_to_eq_backward({{"slack_c0", "slack_absent"}}, s);
  ASSERT_TRUE(mapped.ok());
  EXPECT_EQ(ov::core::sample_variable_names(mapped.value().samples),
            (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(mapped.value().counts, (std::vector<std::uint64_t>{5, 1}));
}

}  // namespace
