// LP text of a 10^5-variable, 10^5-row model: binary, integer ([0, 20] and
// [-5, 20]) and real ([0, inf), [-10.5, 10.5], free) variables, rows of 5
// terms with full-precision coefficients (<=, >=, =). Times the writer into
// a string and the reader of that string. Run: build/<dir>/bench_lp
#include <cstdio>
#include <string>

#include "bench_timer.hpp"
#include "text_model.hpp"

#include "core/model.hpp"
#include "translate/lp/lp_reader.hpp"
#include "translate/lp/lp_writer.hpp"

using namespace ov::core;
using ov::bench::best_of;

int main() {
  const Model model = ov::bench::text_model(100'000, 100'000);
  std::string text;
  const double write_s = best_of(3, [&] { text = ov::translate::write_lp(model).value(); });
  std::size_t read_vars = 0;
  const double read_s = best_of(3, [&] {
    read_vars = ov::translate::read_lp(text).value().environment_id.num_variables();
  });
  std::printf("LP text: %zu bytes, %zu variables read back\n", text.size(), read_vars);
  std::printf("write_lp  %.3f s  (%.0f MB/s)\n", write_s, text.size() / write_s / 1e6);
  std::printf("read_lp   %.3f s  (%.0f MB/s)\n", read_s, text.size() / read_s / 1e6);
  return 0;
}
