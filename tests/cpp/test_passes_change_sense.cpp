/*
 * Tests the change-sense pass. Forward sets the target sense and negates the objective only when
 * the sense differs, and records in its artifact whether it did. Backward negates objective values
 * and flips the solution's sense only when that flag is set. The fixture stores explicit zero
 * coefficients to show how zeros keep their sign. The registry test runs backward through
 * record_backward and then calls the registered function directly, covering the type-tag and
 * decoding errors.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pass_test_util.hpp"
#include "passes/builtin_passes.hpp"
#include "passes/change_sense/change_sense.hpp"
#include "pipeline/registry.hpp"

namespace {

using namespace ov::passes;
using namespace ov::passes::testing;
using ov::core::Sense;
using ov::core::Solution;

class ChangeSense : public ::testing::Test {
 protected:
  ChangeSense() {
    add(m, "x", Vtype::Binary);
    add(m, "y", Vtype::Binary);
    add(m, "z", Vtype::Binary);
    m.objective = linear(m, {{"x", 2.0}, {"y", -1.0}, {"z", 1.0}}, 3.0);
    // 1.0 minus 1.0 leaves a stored 0.0 on z, so the sign of a negated zero can be checked.
    m.objective.linear.add(idx(m, "z"), -1.0);  // a stored 0.0
    m.objective.quadratic.emplace();
    m.objective.quadratic->entry(idx(m, "x"), idx(m, "y")) = 4.0;
    // A stored zero in the quadratic part, checked the same way.
    m.objective.quadratic->entry(idx(m, "y"), idx(m, "z")) = 0.0;
  }
  Model m = Model::with_new_environment(std::string("m"));
  AnalysisCacheHolder holder;
};

TEST_F(ChangeSense, NegatesNonZeroCoefficientsOnly) {
  ChangeSensePass pass(Sense::Max);
  auto artifact = pass.forward(m, holder.context());
  ASSERT_TRUE(artifact.ok());
  EXPECT_EQ(artifact.value().type_tag, "orvo_model::change-sense");
  EXPECT_TRUE(decode_change_sense_artifact(artifact.value().data).value().did_change);
  EXPECT_EQ(m.sense, Sense::Max);
  // Stored zeros drop out of the text, and the offset 3 becomes -3.
  EXPECT_EQ(text(m.objective), "-4 x y - 2 x + y - 3");
  const double z = m.objective.linear.get(idx(m, "z"));
  EXPECT_EQ(z, 0.0);
  // signbit shows the stored zero did not become -0.0.
  EXPECT_FALSE(std::signbit(z));
  EXPECT_FALSE(std::signbit(m.objective.quadratic->get(idx(m, "y"), idx(m, "z"))));
  // The cached specs result is the only one this pass invalidates.
  EXPECT_EQ(pass.invalidates().size(), 1u);
  EXPECT_EQ(pass.invalidates()[0], "orvo_model::specs");
}

TEST_F(ChangeSense, SameSenseTouchesNothing) {
  const Expression before = m.objective.clone();
  // Already Min, so it returns false and the objective stays equal.
  EXPECT_FALSE(change_sense(Sense::Min, m));
  EXPECT_TRUE(m.objective.eq(before));
  EXPECT_EQ(m.sense, Sense::Min);
}

// Unlike stored zero coefficients, a zero offset is negated: 0.0 becomes -0.0, then 0.0 again.
TEST_F(ChangeSense, ZeroOffsetFlipsSign) {
  m.objective.offset = 0.0;
  ASSERT_TRUE(change_sense(Sense::Max, m));
  EXPECT_TRUE(std::signbit(m.objective.offset));
  ASSERT_TRUE(change_sense(Sense::Min, m));
  EXPECT_FALSE(std::signbit(m.objective.offset));
}

TEST(ChangeSenseBackward, FlipsObjectiveValuesAndSense) {
  Solution s;
  s.obj_values = std::vector<double>{1.5, 0.0, -2.0};
  s.raw_energies = std::vector<double>{7.0, 8.0, 9.0};
  s.sense = Sense::Max;
  Solution mapped = change_sense_backward({true}, s);
  ASSERT_TRUE(mapped.obj_values);
  EXPECT_EQ(*mapped.obj_values, (std::vector<double>{-1.5, 0.0, 2.0}));
  // 0.0 becomes -0.0: backward negates every objective value, zeros included.
  EXPECT_TRUE(std::signbit((*mapped.obj_values)[1]));
  EXPECT_EQ(mapped.raw_energies, s.raw_energies);
  EXPECT_EQ(mapped.sense, Sense::Min);

  Solution plain;
  // A default Solution's sense flips to Max, and missing objective values stay missing.
  EXPECT_EQ(change_sense_backward({true}, plain).sense, Sense::Max);
  EXPECT_FALSE(change_sense_backward({true}, plain).obj_values);
  // With a false flag, sense and values are left as they were.
  EXPECT_EQ(change_sense_backward({false}, s).sense, Sense::Max);
  EXPECT_EQ(*change_sense_backward({false}, s).obj_values, *s.obj_values);
}

TEST(ChangeSenseBackward, ThroughTheRegistry) {
  register_core_backwards();
  using namespace ov::pipeline;
  const Bytes data = encode_artifact(ChangeSensePassArtifact{true}).value();
  Solution s;
  s.obj_values = std::vector<double>{2.0};
  // The walk moves objective values into raw energies first.
  auto walked = record_backward(
      TransformationRecord{{PassEntry::transform("orvo_model::change-sense", "change-sense",
                                                 ErasedArtifact{"orvo_model::change-sense", data})}},
      s);
  ASSERT_TRUE(walked.ok());
  // The sense flips to Max, while raw_energies keep the unflipped 2.0 moved there by the walk.
  EXPECT_EQ(walked.value().sense, Sense::Max);
  EXPECT_EQ(walked.value().raw_energies, (std::vector<double>{2.0}));

  auto fn = BackwardRegistry::instance().lookup("orvo_model::change-sense");
  ASSERT_TRUE(fn);
  // The registered function checks the tag itself before decoding.
  auto mismatch = (*fn)(ErasedArtifact{"orvo_model::binary-spin", data}, s);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error().display(),
            "artifact type mismatch: expected 'orvo_model::change-sense', found "
            "'orvo_model::binary-spin'");
  // Bytes that do not form a complete frame fail as an External error with the frame reader's
  // text.
  auto undecodable = (*fn)(ErasedArtifact{"orvo_model::change-sense", {0x12, 0x02, 0x08, 0x01}}, s);
  ASSERT_FALSE(undecodable.ok());
  EXPECT_EQ(undecodable.error().display(), "external: incomplete frame");
}

}  // namespace
