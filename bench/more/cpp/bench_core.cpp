// Timings of the expression core on the sizes users build: a 10^6-term linear
// sum, a dense 2000-variable quadratic (about 2*10^6 pairs) and its evaluation
// on 1000 samples. Run: build/<dir>/bench_core
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_timer.hpp"

#include "core/expression.hpp"

namespace {

using namespace ov::core;
using ov::bench::best_of;
using ov::bench::seconds;

// Prints total milliseconds and, when items is nonzero, nanoseconds per item: 0.5 s over 10^6
// items prints 500.0 ms and 500.0 ns/item.
void report(const char* what, double s, std::size_t items = 0) {
  if (items) {
    std::printf("%-58s %9.1f ms  %7.1f ns/item\n", what, s * 1e3, s * 1e9 / items);
  } else {
    std::printf("%-58s %9.1f ms\n", what, s * 1e3);
  }
}

// Adds n variables named x0 to x{n-1} with no explicit bounds and returns their handles in
// creation order, so vars[i] is the variable named xi.
std::vector<VarRef> make_vars(const SharedEnvironment& env, std::size_t n, Vtype vtype) {
  std::vector<VarRef> vars;
  vars.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = "x";
    name += std::to_string(i);
    vars.push_back(env.add_variable(std::move(name), vtype, std::nullopt).value());
  }
  return vars;
}

// Ends the whole run with exit status 1 on the first wrong result, so no later timing is printed
// once an earlier result was wrong.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::exit(1);
  }
}

void linear_sums() {
  constexpr std::size_t n = 1'000'000;
  SharedEnvironment env;
  std::vector<VarRef> vars;
  report("add 10^6 variables to an environment", seconds([&] { vars = make_vars(env, n, Vtype::Real); }));

  Expression ascending(env);
  report("linear sum, ascending, add_assign_var", seconds([&] {
           for (std::size_t i = 0; i < n; ++i) check(ascending.add_assign_var(vars[i], 1.5).ok(), "add");
         }), n);

  // The fixed seed gives the same random order on every run, so shuffled-build timings stay
  // comparable between runs.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(1));
  Expression shuffled(env);
  const double build = seconds([&] {
    for (std::size_t i : order) check(shuffled.add_assign_var(vars[i], 1.5).ok(), "add");
  });
  report("linear sum, random order, add_assign_var", build, n);
  // Reading the size is timed apart from the build, so the merge that the label names shows as its
  // own cost instead of being hidden in the insertion loop.
  report("  first ordered read (merge of pending terms)",
         seconds([&] { check(shuffled.linear.size() == n, "size"); }));
  // Feeds the bare linear store the same shuffled indices with no Expression or environment around
  // it, as a baseline for the add_assign_var timing above.
  Linear store;
  report("  the store alone: Linear::add in random order", seconds([&] {
           for (std::size_t i : order) store.add(static_cast<std::uint32_t>(i), 1.5);
         }), n);
  // Insertion order must not change the result: the shuffled sum has to equal the ascending one.
  check(shuffled.eq(ascending), "same sum");

  Expression summed(env);
  report("linear sum, add_assign of one-term expressions", seconds([&] {
           for (std::size_t i = 0; i < n; ++i) {
             check(summed.add_assign(varref::mul_f64(vars[i], 1.5).value()).ok(), "add");
           }
         }), n);
  // summed already holds 1.5 per variable, so adding ascending leaves each of the 10^6 variables
  // with coefficient 3.0.
  report("add_assign of two 10^6-term sums", seconds([&] { check(summed.add_assign(ascending).ok(), "add"); }));
  report("num_vars of a 10^6-term sum", seconds([&] { check(ascending.num_vars().value() == n, "num_vars"); }));
  report("clone of a 10^6-term sum", seconds([&] { check(ascending.clone().linear.size() == n, "clone"); }));
  std::vector<double> values(n, 0.5);
  double v = 0;
  report("evaluate a 10^6-term sum once", seconds([&] { v = ascending.evaluate(values); }), n);
  // Each of the 10^6 terms adds 1.5 * 0.5 = 0.75; every partial sum is a multiple of 0.25 far
  // below 2^53, so the exact comparison against 750000 holds.
  check(v == 0.75 * n, "value");
}

void dense_quadratic() {
  constexpr std::size_t n = 2000;
  // Upper triangle with the diagonal: 2000 * 2001 / 2 = 2001000 pairs, one random coefficient
  // each.
  constexpr std::size_t pairs = n * (n + 1) / 2;
  constexpr std::size_t samples = 1000;
  SharedEnvironment env;
  const std::vector<VarRef> vars = make_vars(env, n, Vtype::Real);
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> coef(-1.0, 1.0);
  std::vector<double> c(pairs);
  for (double& x : c) x = coef(rng);

  Expression direct(env);
  report("dense quadratic, Quadratic::entry, i <= j", seconds([&] {
           auto& q = direct.quadratic.emplace();
           std::size_t p = 0;
           for (std::uint32_t i = 0; i < n; ++i) {
             for (std::uint32_t j = i; j < n; ++j) q.entry(i, j) += c[p++];
           }
         }), pairs);

  Expression by_products(env);
  // Walks the pairs column by column, so c[p] lands on a different pair than in the direct build;
  // the two expressions are only timed, never compared.
  report("dense quadratic, e += c*x_i*x_j (mul, scale, add_assign)", seconds([&] {
           std::size_t p = 0;
           for (std::uint32_t j = 0; j < n; ++j) {
             for (std::uint32_t i = 0; i <= j; ++i) {
               Expression t = varref::mul(vars[i], vars[j]).value().mul_f64(c[p++]);
               check(by_products.add_assign(t).ok(), "add");
             }
           }
         }), pairs);

  Expression square(env);
  for (const VarRef& x : vars) check(square.add_assign_var(x, 1.0).ok(), "add");
  // base is a separate copy, so mul_assign multiplies by the original 2000-term sum rather than by
  // the expression it overwrites, giving 2000 * 2000 products.
  const Expression base = square.clone();
  report("(sum of 2000 variables)^2 by mul_assign (4*10^6 products)",
         seconds([&] { check(square.mul_assign(base).ok(), "mul"); }), n * n);

  // Evaluation on 1000 samples, one column per variable.
  std::vector<std::vector<double>> columns(n, std::vector<double>(samples));
  for (auto& col : columns) {
    for (double& x : col) x = coef(rng);
  }
  std::vector<const double*> ptrs;
  for (const auto& col : columns) ptrs.push_back(col.data());
  std::vector<double> single(samples), batch(samples);
  std::vector<double> row(n);
  const double t_single = best_of(3, [&] {
    for (std::size_t j = 0; j < samples; ++j) {
      // Gathers sample j into one dense row indexed by variable, refilled for every sample.
      for (std::size_t i = 0; i < n; ++i) row[i] = columns[i][j];
      single[j] = direct.evaluate(row);
    }
  });
  report("evaluate 2*10^6 pairs on 1000 samples, one by one", t_single, pairs * samples);
  const double t_batch = best_of(3, [&] { direct.evaluate_columns(ptrs, samples, batch); });
  report("evaluate 2*10^6 pairs on 1000 samples, evaluate_columns", t_batch, pairs * samples);
  // The batch path must reproduce the one-by-one results bit for bit, not merely within a
  // tolerance.
  check(std::memcmp(single.data(), batch.data(), samples * sizeof(double)) == 0, "bit-identical");
  std::printf("  batch speed-up %.1fx, results bit-identical\n", t_single / t_batch);
}

}  // namespace

int main() {
  linear_sums();
  dense_quadratic();
  return 0;
}
