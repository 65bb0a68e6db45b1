/*
 * Tests the binary-spin pass. Forward rewrites binaries as spins, or spins as binaries, in the
 * objective and the constraints, adds the new variables, and records the old-to-new names in an
 * artifact. Backward turns sample columns of the new variables back into the old ones. The fixture
 * mixes binaries, a spin and an integer, so each test can see which variables are touched. The
 * cases cover prefixes, taken names, inverted binaries, refused targets, kept or handed-over
 * solutions, and the round trip through the registry.
 */
#include <gtest/gtest.h>

#include "pass_test_util.hpp"
#include "passes/binary_spin/binary_spin.hpp"
#include "passes/builtin_passes.hpp"
#include "pipeline/registry.hpp"

namespace {

using namespace ov::passes;
using namespace ov::passes::testing;
using ov::core::ColumnKind;
using ov::core::SampleColumn;
using ov::core::Solution;

// Prints entries in stored order, so one comparison checks both order and contents.
std::string map_text(const NameMap& map) {
  std::string out;
  for (const auto& [k, v] : map) out += k + ":" + v + " ";
  return out;
}

// Binaries a, b (b unused), spin s, integer n.
class BinarySpin : public ::testing::Test {
 protected:
  // b enters the objective only through the ab product, and no constraint uses it.
  BinarySpin() {
    add(m, "a", Vtype::Binary);
    add(m, "b", Vtype::Binary);
    add(m, "s", Vtype::Spin);
    add(m, "n", Vtype::Integer, std::pair{0.0, 4.0});
    m.objective = linear(m, {{"a", 2.0}, {"s", 1.0}, {"n", 1.0}});
    m.objective.quadratic.emplace();
    m.objective.quadratic->entry(idx(m, "a"), idx(m, "b")) = 3.0;
    constrain(m, linear(m, {{"a", 1.0}, {"s", 1.0}}), Comparator::Le, 1.0, "c0");
  }
  Model m = Model::with_new_environment(std::string("m"));
};

TEST_F(BinarySpin, BinariesToSpins) {
  // No prefix, so spins get the default s_ names.
  BinarySpinPass pass(Vtype::Spin, std::nullopt);
  AnalysisCacheHolder cache;
  auto erased = pass.forward(m, cache.context());
  ASSERT_TRUE(erased.ok()) << erased.error().display();
  EXPECT_EQ(erased.value().type_tag, "orvo_model::binary-spin");
  auto artifact = decode_binary_spin_artifact(erased.value().data).value();
  // b is converted too, although it appears only in the product.
  EXPECT_EQ(map_text(artifact.map), "a:s_a b:s_b ");
  EXPECT_EQ(artifact.old_vtype, Vtype::Binary);
  EXPECT_EQ(artifact.new_vtype, Vtype::Spin);
  // 2a + 3ab with a = 0.5 - 0.5 s_a, b = 0.5 - 0.5 s_b.
  EXPECT_EQ(text(m.objective), "0.75 s_a s_b + s + n - 1.75 s_a - 0.75 s_b + 1.75");
  // a + s becomes 0.5 - 0.5 s_a + s; the spin s is left alone.
  EXPECT_EQ(lhs_text(m, "c0"), "s - 0.5 s_a + 0.5");
  // New variables take the target vtype, and the old binaries stay in the environment unchanged.
  EXPECT_EQ(m.environment_id.vtype_of_name("s_b").value(), Vtype::Spin);
  EXPECT_EQ(m.environment_id.vtype_of_name("a").value(), Vtype::Binary);
  EXPECT_EQ(pass.fmt(), "\xE2\x9A\x99\xEF\xB8\x8F binary-spin");
}

TEST_F(BinarySpin, SpinsToBinariesWithPrefix) {
  // Target Binary converts the one spin s, and the prefix b gives the name b_s.
  auto artifact = binary_spin(Vtype::Binary, std::string("b"), m);
  ASSERT_TRUE(artifact.ok());
  EXPECT_EQ(map_text(artifact.value().map), "s:b_s ");
  EXPECT_EQ(artifact.value().old_vtype, Vtype::Spin);
  // s becomes 1 - 2 b_s, the inverse of a = 0.5 - 0.5 s_a, so a + s gives a - 2 b_s + 1.
  EXPECT_EQ(lhs_text(m, "c0"), "a - 2 b_s + 1");
}

TEST_F(BinarySpin, TakenNameGetsTheIndexSuffix) {
  // Taking s_a forces a's new name to get a suffix derived from its index, while s_b is still
  // free.
  add(m, "s_a", Vtype::Real);
  auto artifact = binary_spin(Vtype::Spin, std::nullopt, m);
  ASSERT_TRUE(artifact.ok());
  // a has index 0, whose id is "bM".
  EXPECT_EQ(map_text(artifact.value().map), "a:s_a_bM b:s_b ");
}

// ~a stands for 1 - a: it becomes 1 - (0.5 - 0.5 s_a) with a, in a row
// that holds only the twin too. The twin stays in the environment, as a does.
TEST_F(BinarySpin, InvertedTwinFollowsItsBinary) {
  const auto not_a = m.environment_id.get_variable("a").value().not_().value();
  // Adds 5 ~a to the objective through the twin's own index.
  m.objective.linear.add(not_a.index(), 5.0);
  constrain(m, linear(m, {{"~a", 2.0}, {"s", 1.0}}), Comparator::Le, 1.0, "twin");
  ASSERT_TRUE(binary_spin(Vtype::Spin, std::nullopt, m).ok());
  // 5 (1 - (0.5 - 0.5 s_a)) adds 2.5 + 2.5 s_a: -1.75 s_a becomes 0.75 s_a, and 1.75 becomes 4.25.
  EXPECT_EQ(text(m.objective), "0.75 s_a s_b + s + n + 0.75 s_a - 0.75 s_b + 4.25");
  // 2 ~a becomes 1 + s_a.
  EXPECT_EQ(lhs_text(m, "twin"), "s + s_a + 1");
  EXPECT_EQ(not_a.vtype().value(), Vtype::InvertedBinary);
}

TEST_F(BinarySpin, Failures) {
  struct Case {
    Vtype target;
    std::optional<std::string> prefix;
    const char* text;
  };
  // Integer and InvertedBinary targets are refused up front. Prefix 1x fails when inserting 1x_a,
  // and only the start of that text is fixed.
  const Case cases[] = {
      {Vtype::Integer, std::nullopt,
       "external: transformation error: BinarySpinPass: unsupported target vtype 'Integer'"},
      {Vtype::InvertedBinary, std::nullopt,
       "external: transformation error: BinarySpinPass: unsupported target vtype "
       "'InvertedBinary'"},
      {Vtype::Spin, std::string("1x"),
       "external: transformation 'binary-spin' failed: binary-spin insert ('1x_a'): "},
  };
  for (const Case& c : cases) {
    // Each case works on a deep copy, so a partial change by one case cannot affect the next.
    Model copy = m.deep_clone();
    auto result = binary_spin(c.target, c.prefix, copy);
    ASSERT_FALSE(result.ok());
    // rfind(text, 0) == 0 tests that the display text starts with the expected text.
    EXPECT_EQ(result.error().display().rfind(c.text, 0), 0u) << result.error().display();
  }
  // The target check comes before any change.
  Model copy = m.deep_clone();
  ASSERT_FALSE(binary_spin(Vtype::Real, std::nullopt, copy).ok());
  // Still four variables: the refused target added none.
  EXPECT_EQ(copy.environment_id.num_variables(), 4u);
}

// Three samples. x and y are never converted; s_a's column kind decides whether it is.
Solution spin_solution(ColumnKind kind) {
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Real, {0.5, 1.5, 2.5}});
  s.samples.insert("s_a", SampleColumn{kind, {1.0, -1.0, -1.0}});
  s.samples.insert("y", SampleColumn{ColumnKind::Real, {0.0, 0.0, 0.0}});
  s.counts = {1, 2, 3};
  return s;
}

TEST(BinarySpinBackward, ConvertsMatchingColumns) {
  BinarySpinPassArtifact artifact;
  artifact.map.emplace("a", "s_a");
  // Spin values 1, -1, -1 give 0, 1, 1. s_a is removed and a goes after the remaining columns.
  auto mapped = binary_spin_backward(artifact, spin_solution(ColumnKind::Spin));
  ASSERT_TRUE(mapped.ok());
  EXPECT_EQ(ov::core::sample_variable_names(mapped.value().samples),
            (std::vector<std::string>{"x", "y", "a"}));
  const SampleColumn* a = mapped.value().samples.find("a");
  EXPECT_EQ(a->kind, ColumnKind::Binary);
  EXPECT_EQ(a->values, (std::vector<double>{0.0, 1.0, 1.0}));

  // A Real column under s_a is dropped without producing a.
  auto real = binary_spin_backward(artifact, spin_solution(ColumnKind::Real));
  EXPECT_EQ(ov::core::sample_variable_names(real.value().samples),
            (std::vector<std::string>{"x", "y"}));

  // Only artifacts whose old vtype is Binary or Spin can be mapped back.
  artifact.old_vtype = Vtype::Integer;
  auto foreign = binary_spin_backward(artifact, spin_solution(ColumnKind::Spin));
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().display(),
            "external: backward 'orvo_model::binary-spin' failed: cannot map variables of vtype "
            "'Integer' back");
  // With an empty map, all three columns pass through.
  artifact.map.clear();
  EXPECT_EQ(binary_spin_backward(artifact, spin_solution(ColumnKind::Spin)).value().samples.size(),
            3u);
}

// From a solution the caller keeps: the same result as from one it hands
// over (an old name already present is replaced in place, the others go
// last), and the caller's solution is left as it was.
TEST(BinarySpinBackward, KeptSolutionGivesTheSameResultAndStaysUnchanged) {
  BinarySpinPassArtifact artifact;
  artifact.map.emplace("a", "s_a");
  artifact.map.emplace("x", "s_x");
  artifact.map.emplace("b", "s_b");
  Solution source = spin_solution(ColumnKind::Spin);
  // s_x converts into the existing x column in place, so x's 0.5, 1.5, 2.5 become 1, 1, 0. s_b is
  // Real, so no b column is made.
  source.samples.insert("s_x", SampleColumn{ColumnKind::Spin, {-1.0, -1.0, 1.0}});
  source.samples.insert("s_b", SampleColumn{ColumnKind::Real, {4.0, 5.0, 6.0}});
  source.obj_values = std::vector<double>{1.0, 2.0, 3.0};
  const Solution before = source;

  auto kept = binary_spin_backward_kept(artifact, source);
  // Solution(source) hands over a copy, leaving source for the comparison.
  auto taken = binary_spin_backward(artifact, Solution(source));
  ASSERT_TRUE(kept.ok());
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(ov::core::sample_variable_names(kept.value().samples),
            (std::vector<std::string>{"x", "y", "a"}));
  EXPECT_EQ(kept.value().samples.find("x")->values, (std::vector<double>{1.0, 1.0, 0.0}));
  EXPECT_EQ(kept.value().samples.map(), taken.value().samples.map());
  EXPECT_EQ(kept.value().counts, before.counts);
  EXPECT_EQ(kept.value().obj_values, before.obj_values);
  EXPECT_EQ(source.samples.map(), before.samples.map());
}

TEST(BinarySpinBackward, RoundTripThroughTheRecord) {
  // Registers the backward functions so record_backward can find binary-spin by its tag.
  register_core_backwards();
  Model m = Model::with_new_environment(std::nullopt);
  add(m, "s", Vtype::Spin);
  m.objective = linear(m, {{"s", 1.0}});
  AnalysisCacheHolder cache;
  // The spin s becomes the binary x_s, the name the solution below uses.
  auto erased = BinarySpinPass(Vtype::Binary, std::nullopt).forward(m, cache.context());
  ASSERT_TRUE(erased.ok());
  Solution s;
  s.samples.insert("x_s", SampleColumn{ColumnKind::Binary, {0.0, 1.0}});
  s.counts = {1, 1};
  using namespace ov::pipeline;
  auto mapped = record_backward(
      TransformationRecord{{PassEntry::transform("orvo_model::binary-spin", "binary-spin",
                                                 erased.value())}},
      s);
  ASSERT_TRUE(mapped.ok());
  // Binary 0 and 1 map back to spins 1 and -1.
  EXPECT_EQ(mapped.value().samples.find("s")->values, (std::vector<double>{1.0, -1.0}));
  EXPECT_EQ(mapped.value().samples.find("s")->kind, ColumnKind::Spin);
}

}  // namespace
