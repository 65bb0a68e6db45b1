// Records and plans nested as deep as they go are built, copied, compared,
// searched, measured, encoded, decoded, drawn and destroyed on a thread with
// a small stack: none of these recurse as values nest, so an unoptimised
// build, whose frames are several times larger, runs them too. (The walks
// that run a plan recurse and ask the stack guard at every level instead.)
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "passes/if_else/if_else.hpp"
#include "pipeline/manager.hpp"
#include "pipeline/plan_tree.hpp"
#include "pipeline_test_util.hpp"
#include "serializer/record_message.hpp"
#include "small_stack.hpp"

namespace {

using namespace ov::pipeline;
using namespace ov::pipeline::testing;

constexpr std::size_t kSmallStack = 48 * 1024;

void on_small_stack(std::function<void()> work) { ov::util::testing::on_stack_of(kSmallStack, std::move(work)); }

// A record `levels` deep, its one transformation at the bottom.
TransformationRecord nested_record(std::size_t levels) {
  TransformationRecord r{{PassEntry::transform("id", "bottom", ErasedArtifact{"tag", {1, 2, 3}})}};
  for (std::size_t level = 2; level <= levels; ++level) {
    r = TransformationRecord{{PassEntry::analysis("a"), PassEntry::pipeline("p" + std::to_string(level), std::move(r))}};
  }
  return r;
}

TEST(DeepValues, RecordsAtTheNestingBound) {
  on_small_stack([] {
    const TransformationRecord r = nested_record(kMaxRecordDepth);
    EXPECT_EQ(r.depth(), kMaxRecordDepth);
    ASSERT_NE(r.find_exact("bottom"), nullptr);
    EXPECT_EQ(r.find_exact("bottom")->artifact.data.size(), 3u);
    TransformationRecord copy = r;
    EXPECT_TRUE(copy == r);
    TransformationRecord* bottom = &copy;
    while (bottom->entries.size() == 2) bottom = &bottom->entries[1].record;
    bottom->entries[0].pass_name = "changed";
    EXPECT_FALSE(copy == r);
    auto blob = ov::ser::encode_record_blob(r, true, std::nullopt);
    ASSERT_TRUE(blob.ok());
    auto back = ov::ser::decode_record_blob(blob.value());
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back.value() == r);
  });
}

TEST(DeepValues, PlansAtTheNestingBound) {
  on_small_stack([] {
    Steps pipelines = {step<FakeTransform>("bottom", Keys{})};
    Steps if_elses = pipelines;
    auto condition = std::make_shared<const ov::passes::IfElseCondition>(
        [](const ov::core::Model&, const PassContext&) { return ov::Result<bool>(true); });
    for (std::size_t level = 0; level < kMaxNestedLevels; ++level) {
      pipelines = {pipeline("p", std::move(pipelines))};
      if_elses = {PlanStep(std::make_shared<const ov::passes::IfElse>("ie", std::move(if_elses), Steps{},
                                                                       std::vector<std::string>{},
                                                                       std::vector<std::string>{},
                                                                       std::vector<std::string>{}, condition))};
    }
    for (const Steps* plan : {&pipelines, &if_elses}) {
      EXPECT_FALSE(PassManager::check_nesting(*plan, 1));
      EXPECT_NE(render_pass_manager(*plan).find("bottom"), std::string::npos);
    }
  });
}

}  // namespace
