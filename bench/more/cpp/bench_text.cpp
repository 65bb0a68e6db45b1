// Rendering throughput of the model and expression texts: the time must grow
// linearly with the output size (one growing buffer, no re-trimming of the
// whole text). Prints ns per output byte for growing term counts.
//
// `bench_text table` renders only the solution table at its widest cell
// setting; run it under `/usr/bin/time -v` to see the peak memory, which
// should stay near the size of the text itself.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "core/model.hpp"
#include "core/solution.hpp"
#include "text/expression_text.hpp"
#include "text/model_text.hpp"
#include "text/solution_table/solution_table.hpp"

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

// Samples whose non-finite results and values are padded to the full cell
// width: a NaN objective value widens the whole "obj" column, and a Real
// column of NaN and inf is as wide as a cell can be.
ov::core::Solution make_solution(std::size_t samples) {
  using namespace ov::core;
  Solution s;
  SampleColumn x{ColumnKind::Binary, {}}, y{ColumnKind::Real, {}};
  std::vector<double> obj, raw;
  for (std::size_t i = 0; i < samples; ++i) {
    x.values.push_back(static_cast<double>(i % 2));
    y.values.push_back(i % 2 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                  : std::numeric_limits<double>::infinity());
    obj.push_back(i == 0 ? std::numeric_limits<double>::quiet_NaN() : 0.25 * static_cast<double>(i));
    raw.push_back(-0.5 * static_cast<double>(i));
    s.counts.push_back(1 + i % 5);
  }
  s.samples.insert("x", std::move(x));
  s.samples.insert("y", std::move(y));
  s.obj_values = std::move(obj);
  s.raw_energies = std::move(raw);
  return s;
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

void bench_table() {
  using namespace ov::text;
  const std::uint64_t widest = std::numeric_limits<std::uint64_t>::max();
  std::printf("%10s %8s %14s %10s\n", "samples", "layout", "table bytes", "table s");
  for (std::size_t samples : {1'000u, 16'000u}) {
    const ov::core::Solution s = make_solution(samples);
    for (TableLayout layout : {TableLayout::Column, TableLayout::Row}) {
      const TableOptions o{80, widest, widest, widest, MetadataPlacement::After, layout};
      std::size_t bytes = 0;
      const double secs =
          best_seconds([&] { bytes = render_solution_table(s, PySolOpts{o}).size(); }, 1);
      std::printf("%10zu %8s %14zu %10.4f\n", samples, layout == TableLayout::Row ? "row" : "column",
                  bytes, secs);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "table") {
    bench_table();
    return 0;
  }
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
  bench_table();
  return 0;
}
