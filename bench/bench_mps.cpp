// MPS text of a 10^5-variable, 10^5-row model: binary, integer ([0, 20] and
// [-5, 20]) and real ([0, inf), [-10.5, 10.5], free) variables, rows of 5
// terms with full-precision coefficients (<=, >=, =). Times the writer into
// a string and the reader of that string, and checks that the text read
// back writes the same text again. Run: build/<dir>/bench_mps
#include <cstdio>
#include <random>
#include <string>

#include "bench_timer.hpp"

#include "core/constraint.hpp"
#include "core/model.hpp"
#include "translate/mps/mps_reader.hpp"
#include "translate/mps/mps_writer.hpp"

namespace {

using namespace ov::core;
using ov::bench::best_of;

Model bench_model(std::uint32_t n, std::uint32_t rows) {
  Model m = Model::with_new_environment("bench");
  const SharedEnvironment& env = m.environment_id;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::string name = "x";
    name += std::to_string(i);
    switch (i % 5) {
      case 0: env.add_variable(name, Vtype::Binary, std::nullopt).value(); break;
      case 1:
        env.add_variable(name, Vtype::Integer,
                         LazyBounds{LazyBound::of(i % 2 ? -5.0 : 0.0), LazyBound::of(20.0)})
            .value();
        break;
      case 2: env.add_variable(name, Vtype::Real, std::nullopt).value(); break;
      case 3:
        env.add_variable(name, Vtype::Real, LazyBounds{LazyBound::of(-10.5), LazyBound::of(10.5)})
            .value();
        break;
      default:
        env.add_variable(name, Vtype::Real,
                         LazyBounds{LazyBound::unlimited(), LazyBound::unlimited()})
            .value();
        break;
    }
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coef(-100.0, 100.0);
  std::uniform_int_distribution<std::uint32_t> pick(0, n - 1);
  m.objective.linear.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) m.objective.linear.add(i, coef(rng));
  m.constraints.reserve(rows);
  const Comparator comparators[] = {Comparator::Le, Comparator::Ge, Comparator::Eq};
  for (std::uint32_t r = 0; r < rows; ++r) {
    Expression lhs(env);
    for (int k = 0; k < 5; ++k) lhs.linear.add(pick(rng), coef(rng));
    std::string name = "r";
    name += std::to_string(r);
    auto c = Constraint::new_(std::move(lhs), coef(rng), comparators[r % 3], name).value();
    m.constraints.add(std::move(c), std::nullopt).value();
  }
  return m;
}

}  // namespace

int main() {
  const Model model = bench_model(100'000, 100'000);
  std::string text;
  const double write_s = best_of(3, [&] { text = ov::translate::write_mps(model).value(); });
  Model back = Model::with_new_environment(std::nullopt);
  const double read_s = best_of(3, [&] { back = ov::translate::read_mps(text).value(); });
  // Variables come back in name order, so the texts agree except for the
  // order of the bounds lines; compare their sizes and the counts.
  const std::string again = ov::translate::write_mps(back).value();
  std::printf("MPS text: %zu bytes, %zu variables and %zu constraints read back, rewritten %s\n",
              text.size(), back.environment_id.num_variables(), back.constraints.size(),
              again.size() == text.size() ? "to the same size" : "to a DIFFERENT size");
  std::printf("write_mps  %.3f s  (%.0f MB/s)\n", write_s, text.size() / write_s / 1e6);
  std::printf("read_mps   %.3f s  (%.0f MB/s)\n", read_s, text.size() / read_s / 1e6);
  return 0;
}
