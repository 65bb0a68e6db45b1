// W3's evaluation lines through the core alone, for the Python benchmark
// `bench/run.py --workloads w3_core`: Model::evaluate on every
// sample and Model::violated_constraints on single rows, of a model read from
// an encoded blob and samples read from a file of bytes (0 or 1, sample-major).
//
// Usage: bench_w3_core MODEL_BLOB SAMPLES_FILE NUM_SAMPLES NUM_VARIABLES VIEWS
// Prints one JSON object: best seconds of evaluate, seconds of VIEWS
// violated-constraint calls, and a checksum of the results.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_timer.hpp"
#include "core/model.hpp"
#include "serializer/model_message.hpp"

namespace {

using namespace ov::core;

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s MODEL_BLOB SAMPLES_FILE NUM_SAMPLES NUM_VARIABLES VIEWS\n", argv[0]);
    return 2;
  }
  const std::vector<std::uint8_t> blob = read_file(argv[1]);
  const std::vector<std::uint8_t> raw = read_file(argv[2]);
  const std::size_t samples = std::stoul(argv[3]);
  const std::size_t variables = std::stoul(argv[4]);
  const std::size_t views = std::stoul(argv[5]);
  if (raw.size() != samples * variables) {
    std::fprintf(stderr, "the samples file holds %zu bytes, expected %zu\n", raw.size(), samples * variables);
    return 2;
  }
  auto model = ov::ser::decode_model(ov::ser::ByteView(blob.data(), blob.size()));
  if (!model.ok()) {
    std::fprintf(stderr, "cannot decode the model\n");
    return 2;
  }
  const Model& m = model.value();

  Solution solution;
  std::vector<double> column(samples);
  for (std::size_t j = 0; j < variables; ++j) {
    for (std::size_t s = 0; s < samples; ++s) column[s] = raw[s * variables + j];
    std::string name = "x";  // appended, not "x" + ...: GCC 12 warns falsely about the concatenation at -O3
    name += std::to_string(j);
    if (!solution.samples.insert_binary_column(std::move(name), column, std::nullopt).ok()) return 2;
  }
  solution.counts.assign(samples, 1);

  double checksum = 0.0;
  const double evaluate = ov::bench::best_of(5, [&] {
    auto r = m.evaluate(solution, std::nullopt);
    if (!r.ok()) std::abort();
    checksum = (*r->obj_values)[samples - 1];
  });
  std::size_t violated = 0;
  const double rows = ov::bench::best_of(3, [&] {
    violated = 0;
    for (std::size_t row = 0; row < views; ++row) {
      auto r = m.violated_constraints(solution, row % samples, std::nullopt);
      if (!r.ok()) std::abort();
      violated += r->size();
    }
  });
  std::printf("{\"evaluate\": %.6f, \"violated\": %.6f, \"checksum\": %.17g, \"violated_count\": %zu}\n", evaluate,
              rows, checksum, violated);
  return 0;
}
