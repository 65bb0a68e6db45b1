// Helpers of the MPS, QUBO and BQM tests: building small models by hand (and
// the one-line text of a model).
#pragma once

#include <optional>
#include <string>

#include "core/model.hpp"
#include "model_describe.hpp"

namespace ov::formats::testing {

inline core::VarRef add(const core::SharedEnvironment& env, const std::string& name,
                        core::Vtype vtype, std::optional<core::LazyBounds> bounds = std::nullopt) {
  return env.add_variable(name, vtype, bounds).value();
}

inline core::LazyBounds between(std::optional<double> lower, std::optional<double> upper) {
  auto side = [](std::optional<double> v) {
    return v ? core::LazyBound::of(*v) : core::LazyBound::unlimited();
  };
  return {side(lower), side(upper)};
}

// c * x * y added to e (x == y for a square).
inline void add_product(core::Expression& e, const core::VarRef& x, const core::VarRef& y,
                        double c) {
  e.add_product(core::ProductTerm::quadratic(x.index(), y.index(), c));
}

inline void add_constraint(core::Model& m, const std::string& name, core::Expression lhs,
                           core::Comparator cmp, double rhs) {
  core::Constraint c = core::Constraint::new_(std::move(lhs), rhs, cmp, name).value();
  m.constraints.add(std::move(c), std::nullopt).value();
}

// A case of a table of models: what it shows, how it changes an empty Min
// model over a new environment, and the expected text.
struct ModelCase {
  const char* what;
  void (*build)(core::Model&, const core::SharedEnvironment&);
  std::string expected;
};

// The model of a case.
inline core::Model case_model(const ModelCase& c) {
  core::SharedEnvironment env;
  core::Model m = core::Model::new_(std::string("m"), core::Sense::Min, env);
  c.build(m, env);
  return m;
}

}  // namespace ov::formats::testing
