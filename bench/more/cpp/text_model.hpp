// The model the LP and MPS text benchmarks share: n variables cycling through
// binary, integer ([0, 20] and [-5, 20]) and real ([0, inf), [-10.5, 10.5],
// free), a dense objective and `rows` rows of 5 terms (<=, >=, = in turn),
// every coefficient a full-precision random double from a fixed seed.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "core/constraint.hpp"
#include "core/model.hpp"

namespace ov::bench {

inline ov::core::Model text_model(std::uint32_t n, std::uint32_t rows) {
  using namespace ov::core;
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

}  // namespace ov::bench
