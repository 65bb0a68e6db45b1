#include <gtest/gtest.h>

#include "core/model.hpp"
#include "passes/if_else/if_else.hpp"
#include "pipeline_test_util.hpp"

namespace {

using namespace ov::pipeline;
using namespace ov::pipeline::testing;
using ov::passes::IfElse;
using ov::passes::IfElseCondition;

std::shared_ptr<const IfElseCondition> constant(bool v) {
  return std::make_shared<const IfElseCondition>(
      [v](const ov::core::Model&, const PassContext&) -> ov::Result<bool> { return v; });
}

IfElse make(const char* name, Steps then, Steps otherwise, bool v = true) {
  return IfElse(name, std::move(then), std::move(otherwise), {}, {}, {}, constant(v));
}

PlanStep t(const char* n) { return step<FakeTransform>(n); }

TEST(IfElsePass, ChoosesABranch) {
  ov::core::Model model = ov::core::Model::with_new_environment(std::nullopt);
  AnalysisCache cache;
  const IfElse yes = make("branch", {t("a")}, {t("b"), t("c")}, true);
  const IfElse no = make("branch", {t("a")}, {}, false);
  auto chosen = yes.run(model, PassContext{cache});
  EXPECT_EQ(chosen.value().name, "branch-then");
  EXPECT_EQ(chosen.value().steps.size(), 1u);
  auto other = no.run(model, PassContext{cache});
  EXPECT_EQ(other.value().name, "branch-else");
  EXPECT_TRUE(other.value().steps.empty());
  EXPECT_EQ(yes.branches().size(), 2u);

  const IfElse failing("f", {}, {}, {}, {}, {},
                       std::make_shared<const IfElseCondition>(
                           [](const ov::core::Model&, const PassContext&) -> ov::Result<bool> {
                             return ov::CoreError(ov::ErrorKind::Internal, "cond");
                           }));
  auto failed = failing.run(model, PassContext{cache});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "external: internal OrvoModel error: 'cond'");
}

TEST(IfElsePass, Texts) {
  struct Case {
    IfElse pass;
    const char* text;
  };
  const Case cases[] = {
      {make("e", {}, {}), "❔ e (empty)"},
      // One then line beside three otherwise lines: the then column is padded
      // to the widest then line (in display columns) and gets glyphs on every
      // row; the cross is padded to the otherwise column.
      {make("x", {t("a")}, {t("b"), t("c"), t("d")}),
       "❔ x ─────────┐\n"
       "   └ ✔       ❌  \n"
       "        ├ ⚙️ a  ├ ⚙️ b\n"
       "        ├       ├ ⚙️ c\n"
       "        └       └ ⚙️ d"},
      // A shorter otherwise column: its extra rows stay blank.
      {make("y", {t("a"), pipeline("p", {t("b")})}, {t("c")}),
       "❔ y ───────────┐\n"
       "   └ ✔         ❌  \n"
       "        ├ ⚙️ a    └ ⚙️ c\n"
       "        ├ 🛢️ p     \n"
       "        └   ⚙️ b   "},
      // A wide name takes its columns from the rule.
      {make("变换", {t("a")}, {}),
       "❔ 变换 ──────┐\n"
       "   └ ✔       ❌\n"
       "        └ ⚙️ a   "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.pass.fmt(), c.text);
}

}  // namespace
