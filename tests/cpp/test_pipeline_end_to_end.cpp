// A plan of built-in analyses and an if-else over their results, end to end:
// check, run, record, text, record round trip and the cache it leaves.
#include <gtest/gtest.h>

#include "core/model.hpp"
#include "passes/builtin_analysis.hpp"
#include "passes/check_infeasible_constraints/check_infeasible_constraints.hpp"
#include "passes/if_else/if_else.hpp"
#include "passes/max_bias/max_bias.hpp"
#include "passes/specs/specs.hpp"
#include "pipeline/manager.hpp"
#include "pipeline/plan_tree.hpp"
#include "serializer/record_message.hpp"

namespace {

using namespace ov::pipeline;
using namespace ov::passes;
using ov::core::Model;

// Wraps a freshly built pass as a shared_ptr to const inside a PlanStep.
template <typename T, typename... A>
PlanStep step(A&&... a) {
  return PlanStep(std::shared_ptr<const T>(std::make_shared<T>(std::forward<A>(a)...)));
}

// Large objective coefficients choose the then branch.
std::shared_ptr<const IfElseCondition> big_bias() {
  // The condition reads max-bias from the analysis cache, so the analyses pipeline must run before
  // the if-else. A cache miss becomes an Internal error and fails the branch step. A bias of 9
  // picks then and a bias of 1 picks else.
  return std::make_shared<const IfElseCondition>(
      [](const Model&, const PassContext& ctx) -> ov::Result<bool> {
        auto mb = cached_result<MaxBias>(ctx, "orvo_model::max-bias");
        if (!mb.ok()) return ov::CoreError(ov::ErrorKind::Internal, mb.error().display());
        return mb.value()->val > 5.0;
      });
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

Steps plan() {
  auto analyses = std::make_shared<const Pipeline>(
      Pipeline{"analyses", {step<MaxBiasAnalysis>(), step<SpecsAnalysis>()}});
  // The IfElse declares its keys by collecting them from its then steps; the else branch is empty.
  Steps then = {step<CheckInfeasibleConstraintsAnalysis>()};
  SortedKeys req, prov, inv;
  collect_requires(then, req);
  collect_provides(then, prov);
  collect_invalidates(then, inv);
  auto branch = std::make_shared<const IfElse>(
      "big", then, Steps{}, std::vector<std::string>(req.begin(), req.end()),
      std::vector<std::string>(prov.begin(), prov.end()),
      std::vector<std::string>(inv.begin(), inv.end()), big_bias());
  return {PlanStep(analyses), PlanStep(std::shared_ptr<const ControlFlowPass>(branch))};
}

TEST(PipelineRun, AnalysesAndIfElse) {
  const Steps steps = plan();
  KeySet satisfied;
  // An empty starting set is enough, because every key the plan needs is provided inside it.
  EXPECT_FALSE(PassManager::check_requirements(steps, satisfied));
  EXPECT_EQ(render_pass_manager(steps),
            "PassManager\n"
            "🛢️ analyses  \n"
            "  🔎 max-bias\n"
            "  🔎 specs\n"
            "❔ big " +
                repeat("─", 35) + "┐\n" +
            "   └ ✔" + repeat(" ", 35) + "❌\n" +
            "        └ 🔎 check-infeasibile-constraints   ");

  for (const double bias : {9.0, 1.0}) {
    Model model = Model::with_new_environment(std::nullopt);
    auto x = model.environment_id.add_variable("x", ov::core::Vtype::Binary, std::nullopt).value();
    ASSERT_TRUE(model.objective.add_assign_var(x, bias).ok());
    AnalysisCache cache;
    TransformationRecord record;
    EXPECT_FALSE(PassManager::run_steps(steps, cache, model, record));

    const bool then = bias > 5.0;
    // The control-flow entry names the branch taken. It holds that branch's entries, which are
    // empty for the else branch.
    TransformationRecord want{{
        PassEntry::pipeline("analyses", {{PassEntry::analysis("max-bias"), PassEntry::analysis("specs")}}),
        PassEntry::control_flow(
            "big", then ? "big-then" : "big-else",
            then ? TransformationRecord{{PassEntry::analysis("check-infeasibile-constraints")}}
                 : TransformationRecord{}),
    }};
    EXPECT_EQ(record, want);
    // The cache holds the check result only when the then branch ran.
    EXPECT_EQ(cache.contains("orvo_model::check-infeasibile-constraints"), then);
    EXPECT_EQ(cache.get("orvo_model::max-bias")->get_if<MaxBias>()->val, bias);
    EXPECT_EQ(record.find_exact("big-then") != nullptr, then);

    auto blob = ov::ser::encode_record_blob(record, true, std::nullopt);
    ASSERT_TRUE(blob.ok());
    // The record must survive an encode and decode round trip unchanged.
    EXPECT_EQ(ov::ser::decode_record_blob(blob.value()).value(), record);
  }
}

}  // namespace
