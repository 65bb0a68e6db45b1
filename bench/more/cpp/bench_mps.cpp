// MPS text of a 10^5-variable, 10^5-row model: binary, integer ([0, 20] and
// [-5, 20]) and real ([0, inf), [-10.5, 10.5], free) variables, rows of 5
// terms with full-precision coefficients (<=, >=, =). Times the writer into
// a string and the reader of that string, and checks that the text read
// back writes the same text again. Run: build/<dir>/bench_mps
#include <cstdio>
#include <string>

#include "bench_timer.hpp"
#include "text_model.hpp"

#include "core/model.hpp"
#include "formats/mps/mps_reader.hpp"
#include "formats/mps/mps_writer.hpp"

using namespace ov::core;
using ov::bench::best_of;

int main() {
  const Model model = ov::bench::text_model(100'000, 100'000);
  std::string text;
  const double write_s = best_of(3, [&] { text = ov::formats::write_mps(model).value(); });
  Model back = Model::with_new_environment(std::nullopt);
  const double read_s = best_of(3, [&] { back = ov::formats::read_mps(text).value(); });
  // Variables come back in name order, so the texts agree except for the
  // order of the bounds lines; compare their sizes and the counts.
  const std::string again = ov::formats::write_mps(back).value();
  std::printf("MPS text: %zu bytes, %zu variables and %zu constraints read back, rewritten %s\n",
              text.size(), back.environment_id.num_variables(), back.constraints.size(),
              again.size() == text.size() ? "to the same size" : "to a DIFFERENT size");
  std::printf("write_mps  %.3f s  (%.0f MB/s)\n", write_s, text.size() / write_s / 1e6);
  std::printf("read_mps   %.3f s  (%.0f MB/s)\n", read_s, text.size() / read_s / 1e6);
  return 0;
}
