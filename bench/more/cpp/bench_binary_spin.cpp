// The binary-spin pass on the workload of bench/more/passes: a spin model of
// 10^4 variables and 10^5 distinct quadratic terms turned into binaries, and
// 10^3 binary samples mapped back to spins. Splits the forward call into the
// model copy the Python method makes, the pass itself and the artifact
// encoding the pass manager adds; the backward call from a solution it takes
// and from one the caller keeps (as the Python method does); best of a few
// runs each.
//
// Usage: bench_binary_spin [variables] [quadratic] [samples] [runs]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench_timer.hpp"

#include "core/model.hpp"
#include "passes/binary_spin/binary_spin.hpp"

namespace {

using namespace ov::core;
using ov::bench::seconds;

Model build(std::size_t num_vars, std::size_t num_quadratic, std::mt19937_64& rng) {
  Model m = Model::with_new_environment(std::string("spin"));
  std::vector<std::string> names;
  names.reserve(num_vars);
  for (std::size_t i = 0; i < num_vars; ++i) {
    std::string name = "s";
    name += std::to_string(i);
    names.push_back(std::move(name));
  }
  (void)m.environment_id.add_variables(names, Vtype::Spin, std::nullopt, false).value();
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<std::uint32_t> pick(0, static_cast<std::uint32_t>(num_vars - 1));
  for (std::uint32_t i = 0; i < num_vars; ++i) m.objective.linear.add(i, normal(rng));
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  while (pairs.size() < num_quadratic) {
    const std::uint32_t a = pick(rng), b = pick(rng);
    if (a != b) pairs.emplace(std::min(a, b), std::max(a, b));
  }
  m.objective.quadratic.emplace();
  for (const auto& [a, b] : pairs) m.objective.quadratic->entry(a, b) += normal(rng);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  auto arg = [&](int i, std::size_t fallback) {
    return argc > i ? static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)) : fallback;
  };
  const std::size_t num_vars = arg(1, 10000), num_quadratic = arg(2, 100000),
                    num_samples = arg(3, 1000), runs = arg(4, 10);
  std::printf("%zu spins, %zu quadratic terms, %zu samples, best of %zu\n", num_vars,
              num_quadratic, num_samples, runs);
  std::mt19937_64 rng(5);
  const Model source = build(num_vars, num_quadratic, rng);

  double copy = 1e9, pass = 1e9, encode = 1e9;
  ov::passes::BinarySpinPassArtifact artifact;
  for (std::size_t r = 0; r < runs; ++r) {
    const Model fresh = source.deep_clone();
    Model m = Model::new_(std::nullopt, Sense::Min, fresh.environment_id);
    copy = std::min(copy, seconds([&] { m = fresh; }));
    pass = std::min(pass, seconds([&] {
                      artifact = ov::passes::binary_spin(Vtype::Binary, std::nullopt, m).value();
                    }));
    encode = std::min(encode, seconds([&] { (void)ov::passes::encode_artifact(artifact).value(); }));
  }
  std::printf("%-34s %10.3f ms\n", "model copy", copy * 1e3);
  std::printf("%-34s %10.3f ms\n", "binary_spin to Binary", pass * 1e3);
  std::printf("%-34s %10.3f ms\n", "artifact encoding", encode * 1e3);

  Solution samples;
  std::uniform_int_distribution<int> bit(0, 1);
  for (const auto& [old_name, new_name] : artifact.map) {
    SampleColumn column{ColumnKind::Binary, {}};
    column.values.reserve(num_samples);
    for (std::size_t i = 0; i < num_samples; ++i) column.values.push_back(bit(rng));
    samples.samples.insert(new_name, std::move(column));
  }
  samples.counts.assign(num_samples, 1);
  double copy_samples = 1e9, back = 1e9;
  for (std::size_t r = 0; r < runs; ++r) {
    Solution in = Solution::new_();
    copy_samples = std::min(copy_samples, seconds([&] { in = samples; }));
    back = std::min(back, seconds([&] {
                      (void)ov::passes::binary_spin_backward(artifact, std::move(in)).value();
                    }));
  }
  double kept = 1e9;
  for (std::size_t r = 0; r < runs; ++r) {
    kept = std::min(kept, seconds([&] {
                      (void)ov::passes::binary_spin_backward_kept(artifact, samples).value();
                    }));
  }
  std::printf("%-34s %10.3f ms\n", "solution copy", copy_samples * 1e3);
  std::printf("%-34s %10.3f ms\n", "binary_spin_backward", back * 1e3);
  std::printf("%-34s %10.3f ms\n", "binary_spin_backward_kept", kept * 1e3);
  return 0;
}
