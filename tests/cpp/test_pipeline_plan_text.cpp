/*
 * Checks the text form of a plan. render_pass_manager puts a PassManager header line before the
 * steps, and each step shows a glyph for its kind and its name. A pipeline prints its name
 * followed by two spaces and a newline, and each nesting level indents its steps two more spaces.
 * render_plan_tree starts at whatever indent it is given.
 */
#include <gtest/gtest.h>

#include "pipeline/plan_tree.hpp"
#include "pipeline_test_util.hpp"

namespace {

using namespace ov::pipeline;
using namespace ov::pipeline::testing;

TEST(PlanText, PassManagerAndPipelines) {
  const Steps steps = {step<FakeTransform>("a"),
                       pipeline("p", {step<FakeAnalysis>("b", "b"), pipeline("q", {})}),
                       step<FakeTransform>("c")};
  // The empty line comes from q. An empty pipeline's text ends in a newline, and the newline that
  // joins it to c follows right after.
  EXPECT_EQ(render_pass_manager(steps),
            "PassManager\n"
            "⚙️ a\n"
            "🛢️ p  \n"
            "  🔎 b\n"
            "  🛢️ q  \n"
            "\n"
            "⚙️ c");
  EXPECT_EQ(render_pass_manager({}), "PassManager\n");
  EXPECT_EQ(render_pipeline(Pipeline{"p", {}}), "🛢️ p  \n");

  const Steps nested = {pipeline("L1", {pipeline("L2", {pipeline("L3", {step<FakeMeta>("m", "m")})})})};
  EXPECT_EQ(render_pass_manager(nested), "PassManager\n🛢️ L1  \n  🛢️ L2  \n    🛢️ L3  \n      🔭 m");
}

TEST(PlanText, GlyphsOfEveryKind) {
  const Steps steps = {step<FakeControlFlow>("c", Keys{}, std::vector<Steps>{}),
                       step<FakeComposite>("k", "k")};
  EXPECT_EQ(render_plan_tree(steps, 2), "  🔀 c\n  🧩 k");
}

}  // namespace
