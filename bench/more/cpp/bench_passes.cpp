// The penalty road that feeds annealers: 10^3 integer variables in [0, 100]
// and 10^3 equality constraints of 20 terms each, taken through
// integer-to-binary, max-bias, equality-penalty and binary-spin; then 10^4
// spin samples mapped back through the record. Reports the time of each
// phase and the peak resident memory after it.
//
// Usage: bench_passes [variables] [constraints] [terms] [samples]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_timer.hpp"

#include "core/model.hpp"
#include "passes/binary_spin/binary_spin.hpp"
#include "passes/builtin_passes.hpp"
#include "passes/equality_penalty/equality_penalty.hpp"
#include "passes/integer_to_binary/integer_to_binary.hpp"
#include "passes/max_bias/max_bias.hpp"
#include "pipeline/manager.hpp"
#include "pipeline/registry.hpp"

namespace {

using namespace ov::core;
using namespace ov::pipeline;
using ov::bench::seconds;

// Peak resident set size in MiB (VmHWM), or -1 when unreadable.
double peak_mib() {
  // Reads the per-process status file line by line; where it cannot be opened the loop never runs
  // and -1 is returned.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind at position 0 is a prefix test; the text after the six-character tag is a kB count
    // that strtod reads past its leading spaces, so dividing by 1024 gives MiB.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return -1.0;
}

// VmHWM is a high-water mark, so the figure after each phase is the peak so far, not what that
// phase alone used.
void report(const char* what, double s) {
  std::printf("%-44s %10.1f ms   peak %8.1f MiB\n", what, s * 1e3, peak_mib());
}

std::string indexed(const char* prefix, std::size_t i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

std::size_t quadratic_terms(const Expression& e) {
  std::size_t n = 0;
  if (e.quadratic) {
    for (const auto& row : e.quadratic->rows()) n += row.neighborhood.size();
  }
  return n;
}

Model build(std::size_t num_vars, std::size_t num_constraints, std::size_t terms,
            std::mt19937& rng) {
  Model m = Model::with_new_environment(std::string("penalty"));
  std::vector<VarRef> vars;
  vars.reserve(num_vars);
  const LazyBounds range{LazyBound::of(0.0), LazyBound::of(100.0)};
  for (std::size_t i = 0; i < num_vars; ++i) {
    vars.push_back(
        m.environment_id.add_variable(indexed("n", i), Vtype::Integer, range).value());
  }
  std::uniform_int_distribution<int> coef(-5, 5);
  std::uniform_int_distribution<std::size_t> pick(0, num_vars - 1);
  for (const VarRef& v : vars) m.objective.linear.add(v.index(), coef(rng));
  for (std::size_t c = 0; c < num_constraints; ++c) {
    Expression lhs(m.environment_id);
    // Picks may repeat a variable within one row; coefficients run from 1 to 4.
    for (std::size_t t = 0; t < terms; ++t) lhs.linear.add(vars[pick(rng)].index(), 1 + rng() % 4);
    // Right-hand side of 50 per term, e.g. 1000 for 20 terms.
    auto con = Constraint::new_(std::move(lhs), 50.0 * static_cast<double>(terms), Comparator::Eq,
                                indexed("e", c));
    (void)m.constraints.add(std::move(con).value(), std::nullopt).value();
  }
  return m;
}

// Wraps a pass built from the given arguments as a one-step plan; Pass must convert to
// TransformationPass.
template <typename Pass, typename... A>
PlanStep transformation(A&&... a) {
  return PlanStep(std::shared_ptr<const TransformationPass>(
      std::make_shared<Pass>(std::forward<A>(a)...)));
}

}  // namespace

int main(int argc, char** argv) {
  auto arg = [&](int i, std::size_t fallback) {
    return argc > i ? static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)) : fallback;
  };
  const std::size_t num_vars = arg(1, 1000), num_constraints = arg(2, 1000), terms = arg(3, 20),
                    num_samples = arg(4, 10000);
  std::printf("%zu integers in [0, 100], %zu equalities of %zu terms, %zu samples\n", num_vars,
              num_constraints, terms, num_samples);
  // Registers the built-in backward mappings before any pass runs and before record_backward maps
  // samples back.
  ov::passes::register_core_backwards();
  std::mt19937 rng(7);

  Model m(Model::with_new_environment(std::nullopt));
  report("build model", seconds([&] { m = build(num_vars, num_constraints, terms, rng); }));

  // cache, record and m outlive every run call, so each step works on the model the previous step
  // left and the record gathers the steps in order for the backward mapping.
  AnalysisCache cache;
  TransformationRecord record;
  auto run = [&](const char* what, PlanStep step) {
    PlanStatus failed;
    // Runs a single step through a span of one; a set PlanStatus means failure and ends the
    // program with status 1.
    report(what, seconds([&] { failed = PassManager::run_steps({&step, 1}, cache, m, record); }));
    if (failed) {
      std::fprintf(stderr, "%s failed: %s\n", what, failed->error.display().c_str());
      std::exit(1);
    }
  };
  run("integer-to-binary", transformation<ov::passes::IntegerToBinaryPass>());
  run("max-bias", PlanStep(std::shared_ptr<const AnalysisPass>(
                      std::make_shared<ov::passes::MaxBiasAnalysis>())));
  run("equality-penalty",
      transformation<ov::passes::EqualityConstraintsToQuadraticPenaltyPass>(10.0));
  std::printf("  objective: %zu linear, %zu quadratic terms\n", m.objective.linear.size(),
              quadratic_terms(m.objective));
  run("binary-spin", transformation<ov::passes::BinarySpinPass>(Vtype::Spin, std::nullopt));

  Solution samples;
  report("random spin samples", seconds([&] {
           std::uniform_int_distribution<int> bit(0, 1);
           // Columns are made only for the variables the final spin model uses, and each sample
           // value is +1 or -1.
           const std::vector<std::string> used = m.used_variables().value();
           for (const std::string& name : used) {
             SampleColumn column{ColumnKind::Spin, {}};
             column.values.reserve(num_samples);
             for (std::size_t i = 0; i < num_samples; ++i) column.values.push_back(bit(rng) ? 1.0 : -1.0);
             samples.samples.insert(name, std::move(column));
           }
           samples.counts.assign(num_samples, 1);
         }));
  std::printf("  %zu spin columns\n", samples.samples.size());
  // Starts as an empty Solution so it can be reassigned inside the timed lambda; samples is moved
  // in and is not read afterwards.
  TResult<Solution> mapped = Solution{};
  report("map samples back", seconds([&] { mapped = record_backward(record, std::move(samples)); }));
  if (!mapped.ok()) {
    std::fprintf(stderr, "backward failed: %s\n", mapped.error().display().c_str());
    return 1;
  }
  std::printf("  %zu columns, %zu samples after merging\n", mapped.value().samples.size(),
              mapped.value().num_samples());
  return 0;
}
