// A constrained integer model taken to a penalty model over spins by
// integer-to-binary, le-to-eq, equality-penalty and binary-spin: the
// brute-force optimum of the result, mapped back through the record, is an
// optimum of the original model.
#include <gtest/gtest.h>


#include "pass_test_util.hpp"
#include "passes/binary_spin/binary_spin.hpp"
#include "passes/builtin_passes.hpp"
#include "passes/equality_penalty/equality_penalty.hpp"
#include "passes/integer_to_binary/integer_to_binary.hpp"
#include "passes/le_to_eq/le_to_eq.hpp"
#include "passes/max_bias/max_bias.hpp"
#include "passes/min_value_for_constraint/min_value_for_constraint.hpp"
#include "pipeline/manager.hpp"
#include "pipeline/registry.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::passes;
using namespace ov::passes::testing;
using namespace ov::pipeline;
using ov::core::ColumnKind;
using ov::core::SampleColumn;
using ov::core::Solution;

// Integers a, b, c, d in [0, 3], binaries e, f.
Model original_model() {
  Model m = Model::with_new_environment(std::string("small"));
  for (const char* n : {"a", "b", "c", "d"}) add(m, n, Vtype::Integer, std::pair{0.0, 3.0});
  for (const char* n : {"e", "f"}) add(m, n, Vtype::Binary);
  m.objective = linear(m, {{"a", 3.0}, {"b", -2.0}, {"c", 1.0}, {"d", -4.0}, {"e", 5.0}, {"f", -3.0}});
  m.objective.quadratic.emplace();
  m.objective.quadratic->entry(idx(m, "a"), idx(m, "c")) = 1.0;
  m.objective.quadratic->entry(idx(m, "b"), idx(m, "f")) = -1.0;
  constrain(m, linear(m, {{"a", 1.0}, {"b", 1.0}, {"c", 1.0}, {"d", 1.0}}), Comparator::Eq, 6.0,
            "total");
  constrain(m, linear(m, {{"a", 2.0}, {"c", -1.0}, {"e", 1.0}}), Comparator::Le, 3.0, "cap");
  constrain(m, linear(m, {{"d", 1.0}, {"f", 1.0}}), Comparator::Le, 3.0, "df");
  return m;
}

// Values by environment index for every variable, from values by name.
std::vector<double> dense(const Model& m, const std::vector<std::pair<std::string, double>>& by_name) {
  std::vector<double> v(m.environment_id.next_idx(), 0.0);
  for (const auto& [name, x] : by_name) v[idx(m, name)] = x;
  return v;
}

bool feasible(const Model& m, const std::vector<double>& v) {
  for (const auto& [name, c] : m.constraints) {
    const double lhs = c.lhs.evaluate(v);
    if (c.comparator == Comparator::Eq ? lhs != c.rhs : lhs > c.rhs) return false;
  }
  return true;
}

double original_optimum(const Model& m) {
  double best = kInf;
  for (int code = 0; code < 4 * 4 * 4 * 4 * 2 * 2; ++code) {
    int k = code;
    std::vector<std::pair<std::string, double>> values;
    for (const char* n : {"a", "b", "c", "d"}) values.emplace_back(n, (k % 4)), k /= 4;
    for (const char* n : {"e", "f"}) values.emplace_back(n, (k % 2)), k /= 2;
    const std::vector<double> v = dense(m, values);
    if (feasible(m, v)) best = std::min(best, m.objective.evaluate(v));
  }
  return best;
}

TEST(PenaltyPipeline, MappedBackOptimumIsTheOriginalOptimum) {
  register_core_backwards();
  const Model original = original_model();
  Model m = original.deep_clone();

  const Steps steps = {
      PlanStep(std::shared_ptr<const TransformationPass>(std::make_shared<IntegerToBinaryPass>())),
      PlanStep(std::shared_ptr<const AnalysisPass>(std::make_shared<MinValueForConstraintAnalysis>())),
      PlanStep(std::shared_ptr<const TransformationPass>(std::make_shared<LeToEqConstraintsPass>())),
      PlanStep(std::shared_ptr<const AnalysisPass>(std::make_shared<MaxBiasAnalysis>())),
      PlanStep(std::shared_ptr<const TransformationPass>(
          std::make_shared<EqualityConstraintsToQuadraticPenaltyPass>(100.0))),
      PlanStep(std::shared_ptr<const TransformationPass>(
          std::make_shared<BinarySpinPass>(Vtype::Spin, std::nullopt))),
  };
  AnalysisCache cache;
  TransformationRecord record;
  PlanStatus failed = PassManager::run_steps(steps, cache, m, record);
  ASSERT_FALSE(failed) << failed->error.display();
  ASSERT_TRUE(m.constraints.empty());

  // The model's variables: spins, and the slack integers that le-to-eq
  // added after the integers were expanded.
  std::vector<std::pair<std::string, std::pair<int, int>>> domain;
  const std::vector<std::string> used = m.used_variables().value();
  for (const std::string& name : used) {
    const auto var = m.environment_id.get_variable(name).value();
    const auto vtype = var.vtype().value();
    ASSERT_TRUE(vtype == Vtype::Spin || vtype == Vtype::Integer) << name;
    const auto b = var.bounds().value();
    domain.push_back({name, vtype == Vtype::Spin
                                ? std::pair{-1, 1}
                                : std::pair{int(b.lower.value), int(b.upper.value)}});
  }
  ASSERT_LE(domain.size(), 14u);

  double best = kInf;
  std::vector<std::pair<std::string, double>> argmin;
  std::vector<std::pair<std::string, double>> current(domain.size());
  auto search = [&](auto&& self, std::size_t i) -> void {
    if (i == domain.size()) {
      const double e = m.objective.evaluate(dense(m, current));
      if (e < best) best = e, argmin = current;
      return;
    }
    const auto& [name, range] = domain[i];
    const int step = range == std::pair{-1, 1} ? 2 : 1;
    for (int x = range.first; x <= range.second; x += step) {
      current[i] = {name, double(x)};
      self(self, i + 1);
    }
  };
  search(search, 0);

  Solution s;
  for (const auto& [name, x] : argmin) {
    const bool spin = m.environment_id.vtype_of_name(name).value() == Vtype::Spin;
    s.samples.insert(name, SampleColumn{spin ? ColumnKind::Spin : ColumnKind::Integer, {x}});
  }
  s.counts = {1};
  auto mapped = record_backward(record, s);
  ASSERT_TRUE(mapped.ok()) << mapped.error().display();

  std::vector<std::pair<std::string, double>> back;
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) {
    const SampleColumn* col = mapped.value().samples.find(n);
    ASSERT_NE(col, nullptr) << n;
    back.emplace_back(n, col->values[0]);
  }
  const std::vector<double> v = dense(original, back);
  EXPECT_TRUE(feasible(original, v));
  EXPECT_EQ(original.objective.evaluate(v), original_optimum(original));
}

}  // namespace
