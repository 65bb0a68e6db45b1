// LP text of a 10^5-variable, 10^5-row model: binary, integer ([0, 20] and
// [-5, 20]) and real ([0, inf), [-10.5, 10.5], free) variables, rows of 5
// terms with full-precision coefficients (<=, >=, =). Times the writer into
// a string and the reader of that string; then the reader on two texts whose
// cost once grew with the square of their length: a row of 250000 terms
// wrapped at 8 per line, and a quadratic objective of 100000 terms sharing
// one row variable. Run: build/<dir>/bench_lp
#include <cstdio>
#include <string>

#include "bench_timer.hpp"
#include "text_model.hpp"

#include "core/model.hpp"
#include "formats/lp/lp_reader.hpp"
#include "formats/lp/lp_writer.hpp"

using namespace ov::core;
using ov::bench::best_of;

namespace {

void time_read(const char* label, const std::string& text) {
  std::size_t read_vars = 0;
  const double s = best_of(3, [&] {
    read_vars = ov::formats::read_lp(text).value().environment_id.num_variables();
  });
  std::printf("%-26s %.3f s  (%zu bytes, %zu variables)\n", label, s, text.size(), read_vars);
}

std::string wrapped_row(int terms, int per_line) {
  std::string text = "Minimize\n obj: x0\nSubject To\n c:";
  for (int i = 0; i < terms; ++i) {
    text += (i > 0 && i % per_line == 0) ? "\n + " : " + ";
    text += std::to_string(i % 7 + 1) + " x" + std::to_string(i);
  }
  return text + " <= 1\nEnd\n";
}

std::string quadratic_row(int terms) {
  std::string text = "Minimize\n obj: [";
  for (int i = 1; i <= terms; ++i) text += " + 2 x0 * x" + std::to_string(i);
  return text + " ] / 2\nEnd\n";
}

}  // namespace

int main() {
  const Model model = ov::bench::text_model(100'000, 100'000);
  std::string text;
  const double write_s = best_of(3, [&] { text = ov::formats::write_lp(model).value(); });
  std::size_t read_vars = 0;
  const double read_s = best_of(3, [&] {
    read_vars = ov::formats::read_lp(text).value().environment_id.num_variables();
  });
  std::printf("LP text: %zu bytes, %zu variables read back\n", text.size(), read_vars);
  std::printf("write_lp  %.3f s  (%.0f MB/s)\n", write_s, text.size() / write_s / 1e6);
  std::printf("read_lp   %.3f s  (%.0f MB/s)\n", read_s, text.size() / read_s / 1e6);
  time_read("row of 250000, 8 per line", wrapped_row(250'000, 8));
  time_read("row of 250000, one line", wrapped_row(250'000, 250'000));
  time_read("quadratic row of 100000", quadratic_row(100'000));
  return 0;
}
