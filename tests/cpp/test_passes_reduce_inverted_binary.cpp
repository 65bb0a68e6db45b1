/*
 * Checks the pass that replaces each inverted-binary variable by one minus its binary twin. The
 * tests cover the rewritten objective and constraint and the artifact the pass returns. They also
 * check that a model without such variables is left alone, and that an inverted binary with no
 * binary counterpart is refused while the model stays unchanged.
 */
#include <gtest/gtest.h>

#include "pass_test_util.hpp"
#include "passes/reduce_inverted_binary/reduce_inverted_binary.hpp"

namespace {

using namespace ov::passes;
using namespace ov::passes::testing;

TEST(ReduceInvertedBinary, ReplacesTwinsByOneMinusTheirBinary) {
  Model m = Model::with_new_environment(std::nullopt);
  add(m, "x", Vtype::Binary);
  add(m, "y", Vtype::Binary);
  const auto not_x = m.environment_id.get_variable("x").value().not_().value().index();
  const auto not_y = m.environment_id.get_variable("y").value().not_().value().index();
  m.objective = linear(m, {{"y", 1.0}});
  m.objective.linear.add(not_x, 2.0);
  Expression lhs = linear(m, {{"x", 1.0}});
  lhs.linear.add(not_x, 1.0);
  lhs.linear.add(not_y, 3.0);
  constrain(m, std::move(lhs), Comparator::Le, 1.0, "c");
  AnalysisCacheHolder cache;
  // The forward result carries only a type tag and empty data.
  auto artifact = ReduceInvertedBinaryPass().forward(m, cache.context());
  ASSERT_TRUE(artifact.ok());
  EXPECT_EQ(artifact.value().type_tag, "orvo_model::reduce-inverted-binary");
  EXPECT_TRUE(artifact.value().data.empty());
  // y + 2·(1 - x) expands to -2 x + y + 2.
  EXPECT_EQ(text(m.objective), "-2 x + y + 2");
  // x + (1 - x) + 3 (1 - y): x cancels to a stored zero.
  EXPECT_EQ(lhs_text(m, "c"), "-3 y + 4");
  EXPECT_EQ(m.environment_id.num_variables(), 4u);
}

TEST(ReduceInvertedBinary, WithoutTwinsNothingChanges) {
  Model m = Model::with_new_environment(std::nullopt);
  add(m, "x", Vtype::Binary);
  m.objective = linear(m, {{"x", 1.0}}, 2.0);
  const Expression before = m.objective.clone();
  ASSERT_TRUE(reduce_inverted_binary(m).ok());
  EXPECT_TRUE(m.objective.eq(before));
}

TEST(ReduceInvertedBinary, TwinWithoutCounterpartIsRefused) {
  // The environment is built by hand so that "~x" exists with no binary named x; the add helper
  // cannot produce that.
  ov::core::Environment::VariableMap vars;
  ov::core::Environment::NameMap names;
  vars.emplace(0u, ov::core::Variable{"~x", Vtype::InvertedBinary,
                                      ov::core::default_bounds(Vtype::InvertedBinary), std::nullopt});
  names.emplace("~x", 0u);
  ov::core::SharedEnvironment env(
      ov::core::Environment::from_parts(std::move(vars), std::move(names), 1));
  Model m = Model::new_(std::nullopt, ov::core::Sense::Min, env);
  m.objective.linear.add(0, 1.0);
  auto r = reduce_inverted_binary(m);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(),
            "external: transformation 'reduce-inverted-binary' failed: inverted-binary variable "
            "'~x' has no binary counterpart");
  // The coefficient of index 0 is still 1 after the failure, so a refused model is not partly
  // rewritten.
  EXPECT_EQ(m.objective.linear.get(0), 1.0);
}

}  // namespace
