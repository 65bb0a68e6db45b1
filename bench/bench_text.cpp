// Rendering throughput of the model and expression texts: the time must grow
// linearly with the output size (one growing buffer, no re-trimming of the
// whole text). Prints ns per output byte for growing term counts.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/model.hpp"
#include "text/expression_text.hpp"
#include "text/model_text.hpp"

namespace {

using Clock = std::chrono::steady_clock;

ov::core::Model make_model(std::size_t terms) {
  using namespace ov::core;
  SharedEnvironment env;
  Model m = Model::new_(std::string("bench"), Sense::Min, env);
  Expression lhs(env);
  for (std::size_t i = 0; i < terms; ++i) {
    const auto idx = env.add_variable(std::string("x").append(std::to_string(i)), Vtype::Binary, std::nullopt)
                         .value()
                         .index();
    // Mixed coefficients exercise every prefix form.
    const double c = (i % 3 == 0) ? 1.0 : (i % 3 == 1) ? -2.5 : 0.125 * static_cast<double>(i);
    m.objective.linear.add(idx, c);
    if (i % 10 == 0) lhs.linear.add(idx, 1.0);
  }
  m.objective.offset = 7;
  (void)m.constraints.add(Constraint::new_(std::move(lhs), 1.0, Comparator::Le, "c0").value(),
                          std::nullopt);
  return m;
}

template <typename F>
double best_seconds(F&& f, int reps) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = Clock::now();
    f();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main() {
  std::printf("%10s %14s %10s %10s %14s %10s\n", "terms", "model bytes", "model s", "ns/byte",
              "expr bytes", "expr s");
  for (std::size_t terms : {10'000u, 100'000u, 1'000'000u, 4'000'000u}) {
    const ov::core::Model m = make_model(terms);
    std::size_t model_bytes = 0, expr_bytes = 0;
    const double model_s = best_seconds([&] { model_bytes = ov::text::model_text(m).size(); }, 3);
    const double expr_s =
        best_seconds([&] { expr_bytes = ov::text::render_expression(m.objective).size(); }, 3);
    std::printf("%10zu %14zu %10.4f %10.2f %14zu %10.4f\n", terms, model_bytes, model_s,
                1e9 * model_s / static_cast<double>(model_bytes), expr_bytes, expr_s);
  }
  return 0;
}
