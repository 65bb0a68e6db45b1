#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pass_test_util.hpp"
#include "passes/equality_penalty/equality_penalty.hpp"
#include "passes/max_bias/max_bias.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::passes;
using namespace ov::passes::testing;

class EqualityPenalty : public ::testing::Test {
 protected:
  EqualityPenalty() {
    for (const char* n : {"x", "y", "z"}) add(m, n, Vtype::Binary);
    m.objective = linear(m, {{"x", 3.0}, {"y", 2.0}});
  }
  ov::pipeline::TStatus run(double scaling) {
    EXPECT_TRUE(MaxBiasAnalysis().run(m, cache.context(), cache.cache).ok());
    return equality_constraints_to_penalty(scaling, m, cache.context());
  }
  Model m = Model::with_new_environment(std::nullopt);
  AnalysisCacheHolder cache;
};

TEST_F(EqualityPenalty, MovesEqualitiesIntoTheObjective) {
  constrain(m, linear(m, {{"x", 1.0}, {"y", 1.0}}), Comparator::Eq, 1.0, "e");
  ASSERT_TRUE(run(10.0).ok());
  EXPECT_EQ(text(m.objective), "60 x y - 27 x - 28 y + 30");
  EXPECT_TRUE(m.constraints.empty());
}

// On a Max model the penalty is taken from the objective, so that violating
// the constraint costs there too: 3x + 2y - 30 (x + y - 1)^2.
TEST_F(EqualityPenalty, IsSubtractedFromAMaxObjective) {
  m.sense = ov::core::Sense::Max;
  constrain(m, linear(m, {{"x", 1.0}, {"y", 1.0}}), Comparator::Eq, 1.0, "e");
  ASSERT_TRUE(run(10.0).ok());
  EXPECT_EQ(text(m.objective), "-60 x y + 33 x + 32 y - 30");
  EXPECT_EQ(m.sense, ov::core::Sense::Max);
  EXPECT_TRUE(m.constraints.empty());
}

TEST_F(EqualityPenalty, WeightRules) {
  m.objective = Expression(m.environment_id);
  constrain(m, linear(m, {{"x", 1.0}}), Comparator::Eq, 0.0, "e");
  ASSERT_TRUE(run(2.0).ok());  // max-bias 0.0 counts as 1.0
  EXPECT_EQ(text(m.objective), "2 x");

  m.objective = linear(m, {{"x", 3.0}});
  constrain(m, linear(m, {{"x", 1.0}, {"y", 1.0}}), Comparator::Eq, 1.0, "f");
  ASSERT_TRUE(run(0.0).ok());
  EXPECT_EQ(text(m.objective), "3 x");
  EXPECT_TRUE(m.constraints.empty());
}

// An infinite max-bias scales the penalty by an infinite weight: a square
// without constant adds none to the objective, where the weight times its
// 0.0 would have been NaN.
TEST_F(EqualityPenalty, InfiniteWeightAddsNoConstantWhereTheSquareHasNone) {
  m.objective = linear(m, {{"x", kInf}});
  constrain(m, linear(m, {{"y", 1.0}}), Comparator::Eq, 0.0, "e");
  ASSERT_TRUE(run(1.0).ok());
  EXPECT_EQ(text(m.objective), "inf x + inf y");
  EXPECT_EQ(m.objective.offset, 0.0);
}

TEST_F(EqualityPenalty, StopsAtTheFirstInequality) {
  constrain(m, linear(m, {{"x", 1.0}}), Comparator::Eq, 1.0, "e1");
  constrain(m, linear(m, {{"y", 1.0}}), Comparator::Le, 1.0, "c2");
  constrain(m, linear(m, {{"z", 1.0}}), Comparator::Eq, 1.0, "e3");
  auto r = run(1.0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(),
            "external: transformation 'equality-constraints-to-quadratic-penalty' failed: cannot "
            "move inequality constraints to objective. Transform inequality constraints to "
            "equality constraints first.");
  EXPECT_EQ(m.constraints.size(), 2u);
  EXPECT_EQ(m.constraints.at_position(0).first, "c2");
  // 3x + 2y + 3 (x - 1)^2, with x * x = x.
  EXPECT_EQ(text(m.objective), "2 y + 3");
}

TEST_F(EqualityPenalty, NeedsMaxBias) {
  AnalysisCacheHolder empty;
  EXPECT_EQ(equality_constraints_to_penalty(1.0, m, empty.context()).error().display(),
            "missing analysis pass 'orvo_model::max-bias'");
  EqualityConstraintsToQuadraticPenaltyPass pass(1.0);
  EXPECT_EQ(pass.requires_()[0], "orvo_model::max-bias");
  EXPECT_FALSE(pass.forward(m, empty.context()).ok());
}

// The written square of a linear left-hand side equals the expression
// product, for every vtype rule: binary and inverted-binary squares, a twin
// pair, a spin square and true squares of integer and real variables.
TEST(PenaltySquare, LinearFastPathEqualsTheProduct) {
  Model m = Model::with_new_environment(std::nullopt);
  add(m, "b", Vtype::Binary);
  add(m, "s", Vtype::Spin);
  add(m, "n", Vtype::Integer, std::pair{0.0, 5.0});
  add(m, "r", Vtype::Real);
  add(m, "c", Vtype::Binary);
  const auto not_b = m.environment_id.get_variable("b").value().not_().value().index();
  Expression lhs = linear(m, {{"b", 1.5}, {"s", -2.0}, {"n", 0.25}, {"r", 3.0}, {"c", 0.0}});
  lhs.linear.add(not_b, -0.5);
  for (double rhs : {0.0, 2.5}) {
    Expression residual = lhs.clone();
    residual.offset -= rhs;
    Expression expected = residual.clone();
    ASSERT_TRUE(expected.mul_assign(residual).ok());
    expected.mul_assign_f64(4.0);
    const Expression got = scaled_squared_residual(lhs, rhs, 4.0).value();
    EXPECT_TRUE(got.matches_by_name(expected).value()) << text(got) << "\n" << text(expected);
  }
}

// A binary times its inverted twin is an exact 0 in the product whatever
// scales it, so an infinite coefficient on either leaves the pair out of the
// written square too, in either order of the two in the left-hand side.
TEST(PenaltySquare, TwinPairStaysZeroUnderInfiniteCoefficients) {
  Model m = Model::with_new_environment(std::nullopt);
  add(m, "b", Vtype::Binary);
  add(m, "a", Vtype::Binary);
  const auto b = idx(m, "b");
  const auto not_b = m.environment_id.get_variable("b").value().not_().value().index();
  const auto not_a = m.environment_id.get_variable("a").value().not_().value().index();
  const double inf = std::numeric_limits<double>::infinity();
  // ~a comes after b in index order, ~b after a: the twin stands second once
  // and first once among the two pairs.
  for (double k : {inf, -inf}) {
    Expression lhs(m.environment_id);
    lhs.linear.add(b, k);
    lhs.linear.add(not_b, 1.0);
    lhs.linear.add(idx(m, "a"), 1.0);
    lhs.linear.add(not_a, k);
    Expression residual = lhs.clone();
    residual.offset -= 1.0;
    Expression expected = residual.clone();
    ASSERT_TRUE(expected.mul_assign(residual).ok());
    const Expression got = scaled_squared_residual(lhs, 1.0, 1.0).value();
    EXPECT_EQ(text(got), text(expected)) << k;
    EXPECT_FALSE(std::isnan(got.offset)) << text(got);
  }
}

// Without a constant on either side the residual has none: its cross terms
// 2 o c x with o = 0.0 add nothing, also for an infinite or NaN c, as in the
// expression product.
TEST(PenaltySquare, NoConstantAddsNoCrossTerms) {
  Model m = Model::with_new_environment(std::nullopt);
  add(m, "b", Vtype::Binary);
  add(m, "r", Vtype::Real);
  for (double k : {kInf, -kInf, kNaN}) {
    const Expression lhs = linear(m, {{"b", k}, {"r", 2.0}});
    Expression expected = lhs.clone();
    ASSERT_TRUE(expected.mul_assign(lhs).ok());
    const Expression got = scaled_squared_residual(lhs, 0.0, 1.0).value();
    EXPECT_EQ(text(got), text(expected)) << k;
    EXPECT_EQ(got.offset, 0.0) << k;
  }
}

TEST(PenaltySquare, NonLinearLeftHandSide) {
  Model m = Model::with_new_environment(std::nullopt);
  for (const char* n : {"x", "y"}) add(m, n, Vtype::Binary);
  Expression lhs = linear(m, {{"x", 1.0}});
  lhs.quadratic.emplace();
  lhs.quadratic->entry(idx(m, "x"), idx(m, "y")) = 1.0;
  // (x + xy - 1)^2 = x + xy + xy + xy - 2x - 2xy + 1 = 1 - x + xy.
  EXPECT_EQ(text(scaled_squared_residual(lhs, 1.0, 1.0).value()), "x y - x + 1");
}

}  // namespace
