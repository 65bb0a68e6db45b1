// The run loop's own cost: a 100-step plan over a model of 10^6 terms, run by
// the pass manager against the same passes called directly. Two kinds of
// passes: no-op transformations (the loop's fixed cost per step stands
// alone) and analyses that read every objective term (the loop's share next
// to passes that do work).
//
// Usage: bench_transpiler [terms]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timer.hpp"
#include "core/model.hpp"
#include "pipeline/manager.hpp"

namespace {

using namespace ov::pipeline;
using ov::core::Model;

// The plan length, and the divisor that turns the difference in total time into overhead per step.
constexpr int kSteps = 100;
constexpr int kRuns = 5;

// Changes nothing and returns an empty artifact. It lists as invalidated the same key that
// SumTerms provides.
class NoOp final : public TransformationPass {
 public:
  std::string_view id() const override { return "bench::no-op"; }
  std::string_view name() const override { return "no-op"; }
  KeyList requires_() const override { return {}; }
  KeyList invalidates() const override { return keys_; }
  TResult<ErasedArtifact> forward(Model&, const PassContext&) const override {
    return ErasedArtifact{};
  }
  std::string fmt() const override { return "no-op"; }

 private:
  std::vector<std::string> keys_{"bench::sum"};
};

// Sums the objective's linear coefficients into the cache.
class SumTerms final : public AnalysisPass {
 public:
  std::string_view name() const override { return "sum"; }
  const std::string& provides() const override { return key_; }
  KeyList requires_() const override { return {}; }
  // Stores the sum under key_ on every call and always reports Done.
  TStatus run(const Model& model, const PassContext&, AnalysisCache& cache) const override {
    cache.insert(key_, CachedResult::of(sum(model)));
    return Done{};
  }
  // Static, so that the direct loop and the pass manager both do this same O(terms) work.
  static double sum(const Model& model) {
    double s = 0.0;
    for (const auto& t : model.objective.linear.entries()) s += t.bias;
    return s;
  }
  std::string fmt() const override { return "sum"; }

 private:
  std::string key_ = "bench::sum";
};

// Names run x0, x1, and so on; the 32-byte buffer fits "x" plus any size_t. Coefficients cycle
// through 1 to 7, so for example i = 8 gives 2.0.
Model build_model(std::size_t terms) {
  Model m = Model::with_new_environment(std::string("bench"));
  char name[32];
  for (std::size_t i = 0; i < terms; ++i) {
    std::snprintf(name, sizeof name, "x%zu", i);
    auto x = m.environment_id.add_variable(name, ov::core::Vtype::Real, std::nullopt);
    m.objective.linear.add(x.value().index(), 1.0 + static_cast<double>(i % 7));
  }
  return m;
}

// For example, direct 10 us and run 30 us give (30e-6 - 10e-6) / 100 * 1e9 = 200 ns per step and
// +200%. When direct is zero, the percentage is given as 0.
void report(const char* what, double direct, double run) {
  std::printf("%-22s direct %10.3f us   run loop %10.3f us   overhead %8.1f ns/step (%+.2f%%)\n",
              what, direct * 1e6, run * 1e6, (run - direct) / kSteps * 1e9,
              direct > 0 ? (run - direct) / direct * 100.0 : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  // A first argument that is not a number makes strtoull return 0, which builds an empty model.
  const std::size_t terms = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  Model model = build_model(terms);
  std::printf("%d steps over a model of %zu terms, best of %d runs\n", kSteps, terms, kRuns);

  auto no_op = std::make_shared<const NoOp>();
  auto sum = std::make_shared<const SumTerms>();
  // kSteps copies of one step, all sharing the same pass object.
  const Steps no_ops(kSteps, PlanStep(std::shared_ptr<const TransformationPass>(no_op)));
  const Steps sums(kSteps, PlanStep(std::shared_ptr<const AnalysisPass>(sum)));

  // The volatile sink keeps each artifact's size in use, so the direct loop's calls still do their
  // work.
  volatile double sink = 0.0;
  const double direct_no_op = ov::bench::best_of(kRuns, [&] {
    AnalysisCache cache;
    for (int i = 0; i < kSteps; ++i) {
      auto a = no_op->forward(model, PassContext{cache});
      sink = sink + static_cast<double>(a.value().data.size());
    }
  });
  const double run_no_op = ov::bench::best_of(kRuns, [&] {
    AnalysisCache cache;
    TransformationRecord record;
    // A truthy result from run_steps is taken as failure and aborts, so reported times come only
    // from complete runs.
    if (PassManager::run_steps(no_ops, cache, model, record)) std::abort();
  });
  report("no-op transformations", direct_no_op, run_no_op);

  const double direct_sum = ov::bench::best_of(kRuns, [&] {
    AnalysisCache cache;
    for (int i = 0; i < kSteps; ++i) {
      if (!sum->run(model, PassContext{cache}, cache).ok()) std::abort();
    }
  });
  const double run_sum = ov::bench::best_of(kRuns, [&] {
    AnalysisCache cache;
    TransformationRecord record;
    if (PassManager::run_steps(sums, cache, model, record)) std::abort();
  });
  report("term-reading analyses", direct_sum, run_sum);
  return 0;
}
