// Timings and sizes of the model and solution blobs at the sizes users store:
// a 10^6-term linear objective over 10^6 variables, 10^6 quadratic terms with
// 10^3 constraints, and a 10^4-sample solution. Run: build/<dir>/bench_serialize
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_timer.hpp"

#include "core/model.hpp"
#include "serializer/model_message.hpp"
#include "serializer/serializer.hpp"

namespace {

using namespace ov::core;
using ov::bench::best_of;
using ov::bench::seconds;

// Builds an environment of n Real variables named x0 to x{n-1}; callers then add terms by raw
// index 0 to n-1.
SharedEnvironment reals(std::size_t n) {
  SharedEnvironment env;
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = "x";
    name += std::to_string(i);
    env.add_variable(std::move(name), Vtype::Real, std::nullopt).value();
  }
  return env;
}

// One linear term per variable, 10^6 of each, in a minimizing model.
Model linear_model() {
  const std::size_t n = 1'000'000;
  SharedEnvironment env = reals(n);
  Model m = Model::new_("linear", Sense::Min, env);
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> coef(-10, 10);
  // Reserving up front keeps the 10^6 adds from regrowing the store.
  m.objective.linear.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) m.objective.linear.add(i, coef(rng));
  return m;
}

// Maximizing model over 100000 variables that pairs a quadratic objective with linear rows.
Model quadratic_model() {
  const std::uint32_t n = 100'000;
  SharedEnvironment env = reals(n);
  Model m = Model::new_("quadratic", Sense::Max, env);
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> coef(-10, 10);
  std::uniform_int_distribution<std::uint32_t> var(0, n - 1);
  Quadratic& q = m.objective.quadratic.emplace();
  // 10^6 random draws; repeated pairs merge through +=, so the stored count can be below 10^6.
  for (int k = 0; k < 1'000'000; ++k) q.entry(var(rng), var(rng)) += coef(rng);
  // 1000 rows of 100 random terms each, every row <= 1.
  for (int c = 0; c < 1000; ++c) {
    Expression lhs(env);
    for (int t = 0; t < 100; ++t) lhs.linear.add(var(rng), coef(rng));
    std::string name = "c";
    name += std::to_string(c);
    m.constraints
        .add(Constraint::new_(std::move(lhs), 1.0, Comparator::Le, std::move(name)).value(),
             std::nullopt)
        .value();
  }
  return m;
}

Solution big_solution() {
  // 200 binary columns of 10^4 samples, each value 0 or 1, with every count set to 1.
  const std::size_t samples = 10'000, columns = 200;
  Solution s;
  std::mt19937_64 rng(3);
  for (std::size_t c = 0; c < columns; ++c) {
    std::vector<double> values(samples);
    for (double& v : values) v = static_cast<double>(rng() & 1);
    std::string name = "b";
    name += std::to_string(c);
    s.samples.insert_binary_column(std::move(name), std::move(values), std::nullopt).value();
  }
  s.counts.assign(samples, 1);
  // Constant objective value 1.5 for every sample.
  s.obj_values = std::vector<double>(samples, 1.5);
  // 50 constraint flag lists, one random flag per sample.
  for (int c = 0; c < 50; ++c) {
    FlagList flags(samples);
    for (auto& f : flags) f = rng() & 1;
    std::string name = "k";
    name += std::to_string(c);
    s.constraints.emplace(std::move(name), std::move(flags));
  }
  return s;
}

void report_model(const char* what, const Model& m) {
  // Each model is encoded twice, with compress off and then on, so sizes and times can be
  // compared.
  for (bool compress : {false, true}) {
    ov::ser::Bytes blob;
    const double enc =
        best_of(5, [&] { blob = ov::ser::encode_model(m, compress, std::nullopt).value(); });
    // Decoding is timed on the blob from the last encode run, and its result is discarded; the
    // printed size is that blob's.
    const double dec = best_of(5, [&] { (void)ov::ser::decode_model(blob).value(); });
    std::printf("%-34s %-12s encode %8.1f ms  decode %8.1f ms  size %10zu bytes\n", what,
                compress ? "zstd level 3" : "plain", enc * 1e3, dec * 1e3, blob.size());
  }
}

void report_solution(const char* what, const Solution& s) {
  // Same plain and compressed pair as for models, applied to the solution blob.
  for (bool compress : {false, true}) {
    ov::ser::Bytes blob;
    const double enc =
        best_of(5, [&] { blob = ov::ser::encode_solution(s, compress, std::nullopt).value(); });
    const double dec = best_of(5, [&] { (void)ov::ser::decode_solution(blob).value(); });
    std::printf("%-34s %-12s encode %8.1f ms  decode %8.1f ms  size %10zu bytes\n", what,
                compress ? "zstd level 3" : "plain", enc * 1e3, dec * 1e3, blob.size());
  }
}

}  // namespace

int main() {
  report_model("1e6 linear terms, 1e6 variables", linear_model());
  report_model("1e6 quadratic + 1e5 constraint", quadratic_model());
  report_solution("1e4 samples x 200 binary, 50 flags", big_solution());
  return 0;
}
