// Model evaluation on a batch of solver samples: Model::evaluate (column-wise)
// against a per-sample loop over one dense vector refilled in place.
//
// Usage: bench_model_eval [samples] [variables...]
// Defaults: 10000 samples, 1000 and 10000 variables.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/model_eval.hpp"
#include "core/tolerance.hpp"

namespace {

using namespace ov::core;
using Clock = std::chrono::steady_clock;

// Row c takes every tenth variable starting at c, so 1000 variables give 100 terms per row.
constexpr int kConstraints = 10;
// Pairs are drawn at random; repeats and i == j draws are summed by +=, so the distinct count can
// fall below 4 per variable.
constexpr int kQuadraticPerVariable = 4;
constexpr int kRepeats = 3;

// Model variables and sample columns use the same prefix and counter, which is how evaluation
// matches each column to its variable.
std::string indexed(const char* prefix, std::size_t i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

// An objective with every variable linear plus ~4 quadratic pairs per
// variable, and 10 knapsack rows, each over a tenth of the variables.
Model build_model(std::size_t num_vars, std::mt19937& rng) {
  Model m = Model::with_new_environment(std::string("bench"));
  std::vector<VarRef> vars;
  vars.reserve(num_vars);
  for (std::size_t i = 0; i < num_vars; ++i)
    vars.push_back(m.environment_id.add_variable(indexed("x", i), Vtype::Binary, std::nullopt).value());
  std::uniform_real_distribution<double> coef(-1.0, 1.0);
  for (std::size_t i = 0; i < num_vars; ++i) m.objective.linear.add(vars[i].index(), coef(rng));
  m.objective.quadratic.emplace();
  for (std::size_t k = 0; k < num_vars * kQuadraticPerVariable; ++k)
    m.objective.quadratic->entry(static_cast<std::uint32_t>(rng() % num_vars),
                                 static_cast<std::uint32_t>(rng() % num_vars)) += coef(rng);
  for (int c = 0; c < kConstraints; ++c) {
    Expression lhs(m.environment_id);
    for (std::size_t i = static_cast<std::size_t>(c); i < num_vars; i += kConstraints)
      lhs.linear.add(vars[i].index(), 1.0 + static_cast<double>(rng() % 5));
    // Right-hand side of num_vars / 8, e.g. 125 for 1000 variables.
    auto con = Constraint::new_(std::move(lhs), static_cast<double>(num_vars) / 8, Comparator::Le,
                                indexed("k", static_cast<std::size_t>(c)));
    (void)m.constraints.add(std::move(con).value(), std::nullopt).value();
  }
  return m;
}

Solution build_samples(std::size_t num_vars, std::size_t num_samples, std::mt19937& rng) {
  Solution s;
  for (std::size_t i = 0; i < num_vars; ++i) {
    std::vector<double> col(num_samples);
    // rng() & 1 yields 0 or 1, matching the binary column kind.
    for (auto& v : col) v = static_cast<double>(rng() & 1u);
    (void)s.samples.insert_binary_column(indexed("x", i), std::move(col), std::nullopt).value();
  }
  s.counts.assign(num_samples, 1);
  return s;
}

// The per-sample reference: names resolved once, one dense vector refilled
// in place for every sample, each expression evaluated on it.
double per_sample_checksum(const Model& m, const Solution& s) {
  const std::size_t n = s.num_samples();
  // Pairs of variable index and column pointer, resolved once before the sample loop; find_ptr is
  // dereferenced, so every sample name must be a variable of the model.
  std::vector<std::pair<std::uint32_t, const std::vector<double>*>> slots;
  m.environment_id.read([&](const Environment& env) {
    for (const auto& [name, col] : s.samples)
      slots.emplace_back(*env.names().find_ptr(name), &col.values);
  });
  // Sized by next_idx so that any variable index fits; entries that have no column stay 0.
  std::vector<double> dense(m.environment_id.next_idx(), 0.0);
  double checksum = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    for (const auto& [idx, col] : slots) dense[idx] = (*col)[j];
    checksum += m.objective.evaluate(dense);
    // holds_with_tolerance yields a bool, so each row satisfied within 1e-6 adds 1 and the
    // checksum mixes objective values with counts of satisfied rows.
    for (const auto& [name, c] : m.constraints)
      checksum += holds_with_tolerance(c.comparator, c.lhs.evaluate(dense), c.rhs, 1e-6);
  }
  return checksum;
}

template <typename F>
double best_seconds(F&& f) {
  double best = 1e300;
  for (int r = 0; r < kRepeats; ++r) {
    const auto t0 = Clock::now();
    f();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    best = std::min(best, secs);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument parses as 0.
  const std::size_t num_samples = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  std::vector<std::size_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1000, 10000};

  std::printf("%-10s %-10s %14s %14s %14s\n", "samples", "variables", "evaluate_ms",
              "per_sample_ms", "ns/sample/var");
  for (std::size_t num_vars : sizes) {
    // Reseeded for each size, so a size gets the same model and samples on every run; samples draw
    // from the generator after the model does, so they depend on the model's draws too.
    std::mt19937 rng(42);
    const Model m = build_model(num_vars, rng);
    const Solution s = build_samples(num_vars, num_samples, rng);

    double sink = 0.0;
    const double eval = best_seconds([&] {
      auto r = m.evaluate(s, std::nullopt);
      // Takes the first objective value from the result, so the evaluate call's output is actually
      // used.
      sink += (*r->obj_values)[0];
    });
    const double reference = best_seconds([&] { sink += per_sample_checksum(m, s); });
    // The last column divides the evaluate time by samples times variables: 10 ms over 10000
    // samples and 1000 variables prints 1.00 ns.
    std::printf("%-10zu %-10zu %14.1f %14.1f %14.2f\n", num_samples, num_vars, eval * 1e3,
                reference * 1e3,
                eval * 1e9 / static_cast<double>(num_samples) / static_cast<double>(num_vars));
    if (sink == 12345.678) std::puts("");  // keeps the work observable
  }
  return 0;
}
