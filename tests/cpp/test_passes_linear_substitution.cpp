#include <gtest/gtest.h>

#include "pass_test_util.hpp"
#include "passes/linear_substitution/linear_substitution.hpp"

namespace {

using namespace ov::passes;
using namespace ov::passes::testing;
using ov::core::OneVarTerm;

// Binaries a, b (with twin ~a), spin s, integer n in [0, 3] and their
// replacements sa (spin) and n0, n1 (binaries).
class LinearSubstitutionTest : public ::testing::Test {
 protected:
  LinearSubstitutionTest() {
    for (const char* name : {"a", "b"}) add(m, name, Vtype::Binary);
    add(m, "s", Vtype::Spin);
    add(m, "n", Vtype::Integer, std::pair{0.0, 3.0});
    add(m, "sa", Vtype::Spin);
    add(m, "n0", Vtype::Binary);
    add(m, "n1", Vtype::Binary);
    not_a = m.environment_id.get_variable("a").value().not_().value().index();
    const auto a = idx(m, "a"), b = idx(m, "b"), s = idx(m, "s"), n = idx(m, "n");
    m.objective = linear(m, {{"a", 2.0}, {"s", -1.0}}, 1.0);
    m.objective.linear.add(not_a, 4.0);
    m.objective.quadratic.emplace();
    m.objective.quadratic->entry(a, b) = 3.0;
    m.objective.quadratic->entry(n, n) = 0.5;
    m.objective.quadratic->entry(a, n) = -2.0;
    m.objective.quadratic->entry(s, n) = 1.5;
    m.objective.higher_order.emplace();
    m.objective.higher_order->entry(std::vector<std::uint32_t>{a, b, n}) = 0.25;
    m.objective.higher_order->entry(std::vector<std::uint32_t>{not_a, not_a, b}) = 8.0;
    constrain(m, linear(m, {{"n", 1.0}, {"a", 1.0}}), Comparator::Le, 2.0, "uses");
    constrain(m, linear(m, {{"b", 1.0}}), Comparator::Eq, 1.0, "untouched");
    m.constraints.data.find("untouched").value().lhs.linear.add(idx(m, "s"), 0.0);
    m.constraints.data.find("untouched").value().lhs.linear.add(idx(m, "b"), 0.0);
  }

  LinearSubstitution both() const {
    LinearSubstitution sub;
    sub.add({idx(m, "a"), 0.5, {OneVarTerm{idx(m, "sa"), -0.5}}});
    sub.add({idx(m, "n"), 0.0, {OneVarTerm{idx(m, "n0"), 1.0}, OneVarTerm{idx(m, "n1"), 2.0}}});
    return sub;
  }

  Model m = Model::with_new_environment(std::string("m"));
  std::uint32_t not_a = 0;
};

// Without higher-order terms the linear and quadratic terms are gathered
// apart from the expression; with them they go straight in.
class LinearSubstitutionOrders : public LinearSubstitutionTest,
                                 public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(HigherOrder, LinearSubstitutionOrders, ::testing::Bool());

TEST_P(LinearSubstitutionOrders, EqualsOneSubstitutionAfterAnother) {
  if (!GetParam()) m.objective.higher_order.reset();
  // Terms over the same new pair from two old pairs sum in one slot.
  m.objective.quadratic->entry(idx(m, "sa"), idx(m, "s")) = -0.75;
  Model expected = m.deep_clone();
  auto replace = [&](const char* target, Expression by) {
    const auto var = expected.environment_id.get_variable(target).value();
    ASSERT_TRUE(expected.substitute(var, by, ov::core::SubstituteTarget::Keep).ok());
  };
  replace("a", linear(expected, {{"sa", -0.5}}, 0.5));
  replace("n", linear(expected, {{"n0", 1.0}, {"n1", 2.0}}));

  const Expression untouched = m.constraints.find("untouched")->lhs.clone();
  ASSERT_TRUE(both().apply(m).ok());
  EXPECT_TRUE(m.objective.matches_by_name(expected.objective).value())
      << text(m.objective) << "\n" << text(expected.objective);
  EXPECT_TRUE(m.constraints.find("uses")->lhs.matches_by_name(expected.constraints.find("uses")->lhs).value());
  // No target in it: kept as it was, stored zeros included.
  EXPECT_TRUE(m.constraints.find("untouched")->lhs.eq(untouched));
  EXPECT_EQ(m.environment_id.num_variables(), 8u);
}

TEST_F(LinearSubstitutionTest, RefusesBeforeChangingAnything) {
  const Model before = m.deep_clone();
  LinearSubstitution missing = both();
  missing.add({999, 0.0, {}});
  EXPECT_EQ(missing.apply(m).error().display(), "variable does not exist: 999");

  LinearSubstitution chained = both();
  chained.add({idx(m, "sa"), 1.0, {}});
  EXPECT_EQ(chained.apply(m).error().kind(), ov::ErrorKind::Internal);
  EXPECT_TRUE(m.objective.matches_by_name(before.objective).value());
}

}  // namespace

namespace {

// Terms of a variable since removed from the environment are kept as they
// are, next to the substituted ones.
TEST_F(LinearSubstitutionTest, TermsOfARemovedVariableStay) {
  add(m, "gone", Vtype::Binary);
  const auto gone = idx(m, "gone"), b = idx(m, "b");
  m.objective = linear(m, {{"a", 2.0}, {"gone", 3.0}}, 0.0);
  m.objective.quadratic.emplace();
  m.objective.quadratic->entry(gone, b) = 1.5;
  ASSERT_TRUE(m.environment_id.remove_variable(gone));
  ASSERT_TRUE(both().apply(m).ok());
  EXPECT_EQ(m.objective.offset, 1.0);
  EXPECT_EQ(m.objective.linear.get(gone), 3.0);
  EXPECT_EQ(m.objective.linear.get(idx(m, "sa")), -1.0);
  EXPECT_EQ(m.objective.quadratic->entry(gone, b), 1.5);
}

}  // namespace
