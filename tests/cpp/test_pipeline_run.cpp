/*
 * Runs plans through PassManager::run_steps on a fresh model and checks three results: the
 * TransformationRecord it fills, the failure it returns and the AnalysisCache it leaves. Steps run
 * in order, and a pass appends its entry only after it succeeds. A pipeline, or a plan chosen by a
 * control-flow pass, keeps its entry together with whatever nested entries came before a failure,
 * and the first failure stops the run. Each step's context holds a shared snapshot of the cache
 * taken before that step; analyses write results, and transforms drop the keys they invalidate. A
 * plan that keeps choosing itself ends with a PlanTooDeep error.
 */
#include <gtest/gtest.h>

#include "core/model.hpp"
#include "pipeline/manager.hpp"
#include "pipeline_test_util.hpp"

namespace {

using namespace ov::pipeline;
using namespace ov::pipeline::testing;
using ov::core::Model;

// The record as text: kind letter and name, nested records in brackets.
std::string shape(const TransformationRecord& r) {
  std::string out;
  for (const PassEntry& e : r.entries) {
    if (!out.empty()) out += ' ';
    switch (e.kind) {
      case PassEntryKind::Transform: out += "T:" + e.pass_name; break;
      case PassEntryKind::Analysis: out += "A:" + e.pass_name; break;
      case PassEntryKind::MetaAnalysis: out += "M:" + e.pass_name; break;
      case PassEntryKind::Composite: out += "K:" + e.pass_name; break;
      // A pipeline shows its own name. A control-flow entry shows its pass name, then the name of
      // the plan it chose, then the entries that plan recorded.
      case PassEntryKind::Pipeline: out += "L:" + e.name + "[" + shape(e.record) + "]"; break;
      case PassEntryKind::ControlFlow:
        out += "C:" + e.pass_name + "/" + e.name + "[" + shape(e.record) + "]";
        break;
    }
  }
  return out;
}

struct Outcome {
  std::string record;
  std::string error;  // empty on success
  AnalysisCache cache;
};

// Runs the steps on a model with a new environment, filling a fresh record and the outcome's own
// cache.
Outcome run_plan(const Steps& steps) {
  Model model = Model::with_new_environment(std::nullopt);
  Outcome out;
  TransformationRecord record;
  PlanStatus f = PassManager::run_steps(steps, out.cache, model, record);
  out.record = shape(record);
  // A set PlanStatus means failure. Here it must carry no record of its own, and the entries are
  // read from the record that was passed in.
  if (f) {
    EXPECT_FALSE(f->record);
    out.error = f->error.display();
  }
  return out;
}

TEST(RunLoop, RecordsAndStopsAtTheFirstFailure) {
  Log log = new_log();
  // Each transform logs its forward call to the shared log. A true fail flag makes it fail with
  // its name in the message.
  auto t = [&](const char* n, bool fail = false) { return step<FakeTransform>(n, Keys{}, log, fail); };
  const Outcome r = run_plan({t("T1"), pipeline("L", {t("T2"), t("T3", true)}), t("T4")});
  // T3's failure ends the run. L keeps its entry with only T2 inside, T3 records nothing, and T4
  // never runs.
  EXPECT_EQ(r.record, "T:T1 L:L[T:T2]");
  EXPECT_EQ(r.error, "external: internal OrvoModel error: 'T3 failed'");
  EXPECT_EQ(*log, (std::vector<std::string>{"forward T1", "forward T2", "forward T3"}));
}

TEST(RunLoop, EveryKindAppendsItsEntry) {
  // One pass object is used three times, at top level and inside a chosen plan, and each use
  // records its own entry.
  auto shared = std::make_shared<const FakeTransform>("same");
  const Outcome r = run_plan({PlanStep(shared), step<FakeAnalysis>("a", "ka"), step<FakeMeta>("m", "km"),
                     step<FakeComposite>("k", "kk"),
                     step<FakeControlFlow>("c", Keys{}, std::vector<Steps>{}, Steps{PlanStep(shared)}),
                     step<FakeControlFlow>("e", Keys{}, std::vector<Steps>{}), PlanStep(shared)});
  // The fake control-flow pass names its chosen plan after itself with "-chosen". Given no steps,
  // it records an empty nested record.
  EXPECT_EQ(r.record, "T:same A:a M:m K:k C:c/c-chosen[T:same] C:e/e-chosen[] T:same");
  EXPECT_EQ(r.error, "");
  // The analysis and the composite both leave their results in the cache under their keys.
  EXPECT_TRUE(r.cache.contains("ka"));
  EXPECT_TRUE(r.cache.contains("kk"));
}

TEST(RunLoop, ControlFlowEntryStaysAfterANestedFailure) {
  const Outcome inner = run_plan({step<FakeControlFlow>(
      "c", Keys{}, std::vector<Steps>{},
      Steps{step<FakeAnalysis>("a", "k"), step<FakeTransform>("bad", Keys{}, nullptr, true)})});
  // The control-flow entry stays, along with the nested analysis recorded before the failing
  // transform.
  EXPECT_EQ(inner.record, "C:c/c-chosen[A:a]");
  EXPECT_NE(inner.error, "");
  // A failing control-flow pass itself leaves no entry.
  const Outcome own = run_plan({step<FakeAnalysis>("a", "k"),
                       step<FakeControlFlow>("c", Keys{}, std::vector<Steps>{}, Steps{}, true)});
  EXPECT_EQ(own.record, "A:a");
  EXPECT_EQ(own.error, "external: internal OrvoModel error: 'c failed'");
}

TEST(RunLoop, CacheSnapshotsAndInvalidation) {
  Log log = new_log();
  const Outcome r = run_plan({
      step<FakeAnalysis>("a", "k", Keys{}, log),  // its own context does not see its result
      step<FakeAnalysis>("b", "k", Keys{}, log),  // a later step does
      step<FakeTransform>("t", Keys{{}, {}, {"k", "absent"}}),
      step<FakeAnalysis>("c", "k", Keys{}, log),
      step<FakeAnalysis>("quiet", "q", Keys{}, log, false, false),
  });
  EXPECT_EQ(*log, (std::vector<std::string>{"run a sees none", "run b sees own", "run c sees none",
                                            "run quiet sees none"}));
  // Only k remains, holding c's result; the quiet analysis left nothing under q.
  EXPECT_EQ(r.cache.size(), 1u);
  EXPECT_EQ(*r.cache.get("k")->get_if<std::string>(), "c");
  EXPECT_EQ(r.cache.get("k")->get_if<int>(), nullptr);  // the type test is exact
}

// Keeps the handle of every context it is given, as a pass written in
// Python may keep its context object, and stores its name under its key.
class Keeper : public AnalysisPass {
 public:
  Keeper(std::string provides, std::vector<std::shared_ptr<const AnalysisCache>>& kept)
      : provides_(std::move(provides)), kept_(kept) {}
  std::string_view name() const override { return provides_; }
  const std::string& provides() const override { return provides_; }
  KeyList requires_() const override { return {}; }
  // Keeps the shared snapshot the context points to, then stores its name under its own key.
  TStatus run(const Model&, const PassContext& ctx, AnalysisCache& cache) const override {
    kept_.push_back(ctx.shared);
    cache.insert(provides_, CachedResult::of(provides_));
    return ov::Unit{};
  }
  std::string fmt() const override { return pass_text(kAnalysisGlyph, provides_); }

 private:
  std::string provides_;
  // Refers to the test's vector, which must outlive every run of the pass.
  std::vector<std::shared_ptr<const AnalysisCache>>& kept_;
};

// A kept context keeps showing the cache as it was before its step, whatever
// the step and the later ones write or invalidate.
TEST(RunLoop, AKeptContextNeverChanges) {
  std::vector<std::shared_ptr<const AnalysisCache>> kept;
  const Outcome r = run_plan({step<Keeper>("a", kept), step<Keeper>("b", kept),
                              step<FakeTransform>("t", Keys{{}, {}, {"a"}}), step<Keeper>("a", kept)});
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(kept.size(), 3u);
  ASSERT_TRUE(kept[0] && kept[1] && kept[2]);
  // Worked through: a's snapshot is the empty cache, and b's holds a. The last a's snapshot is
  // taken after t dropped a, so it holds only b. The final cache holds b and the new a.
  EXPECT_EQ(kept[0]->size(), 0u);
  EXPECT_EQ(kept[1]->size(), 1u);
  EXPECT_TRUE(kept[1]->contains("a"));
  EXPECT_EQ(kept[2]->size(), 1u);
  EXPECT_TRUE(kept[2]->contains("b"));
  EXPECT_EQ(r.cache.size(), 2u);
}

TEST(RunLoop, MetaAnalysisSeesTheRestOfItsOwnList) {
  Log log = new_log();
  run_plan({step<FakeMeta>("outer", "a", log), pipeline("L", {step<FakeAnalysis>("x", "x"),
                                                         step<FakeMeta>("inner", "b", log)}),
       step<FakeMeta>("last", "c", log)});
  // A meta-analysis counts itself and the steps after it in its own list. outer counts outer, L
  // and last, giving 3. inner is last in L and last is last at top level, so each counts 1. Steps
  // inside L do not count for outer.
  EXPECT_EQ(*log, (std::vector<std::string>{"meta outer rest 3", "meta inner rest 1", "meta last rest 1"}));
}

// A control-flow pass that chooses a plan holding itself.
class Recursive : public ControlFlowPass {
 public:
  // Weak, so the pass does not own itself; the test sets it after creating the pass.
  std::weak_ptr<const Recursive> self;
  std::string_view name() const override { return "r"; }
  KeyList requires_() const override { return {}; }
  KeyList provides() const override { return {}; }
  KeyList invalidates() const override { return {}; }
  std::span<const Steps> branches() const override { return {}; }
  TResult<ControlFlowPlan> run(const Model&, const PassContext&) const override {
    // Each run chooses a plan whose only step is this same pass, so every run nests the record one
    // level deeper.
    return ControlFlowPlan{"again", {PlanStep(std::shared_ptr<const ControlFlowPass>(self.lock()))}};
  }
  std::string fmt() const override { return ""; }
};

TEST(RunLoop, EndlessNestingFailsAtTheDepthLimit) {
  auto r = std::make_shared<Recursive>();
  r->self = r;
  Model model = Model::with_new_environment(std::nullopt);
  AnalysisCache cache;
  TransformationRecord record;
  const Steps steps = {PlanStep(std::shared_ptr<const ControlFlowPass>(r))};
  PlanStatus f = PassManager::run_steps(steps, cache, model, record);
  ASSERT_TRUE(f);
  // The run stops with PlanTooDeep instead of nesting further, leaving a record exactly
  // kMaxRecordDepth levels deep.
  EXPECT_EQ(f->error.kind(), TranspilerErrorKind::PlanTooDeep);
  EXPECT_EQ(f->error.display(), "pipelines and if-else passes nest deeper than 99 levels");
  EXPECT_EQ(record.depth(), kMaxRecordDepth);
  r->self.reset();
}

}  // namespace
