// Helpers of the MPS tests: a model as one line of text, and building small
// models by hand.
#pragma once

#include <optional>
#include <string>

#include "core/model.hpp"
#include "text/expression_text.hpp"
#include "util/float_text.hpp"

namespace ov::translate::testing {

inline std::string side_text(const core::Bound& b, const char* unbounded) {
  return b.unbounded ? unbounded : util::number_text(b.value);
}

// "name|Min|objective|c1: lhs <= rhs; ...|x Real [0, inf]; ..." with the
// constraints in collection order and the variables in index order.
inline std::string describe(const core::Model& m) {
  std::string out = m.name + (m.sense == core::Sense::Min ? "|Min|" : "|Max|");
  out += text::render_expression(m.objective) + "|";
  for (const auto& [name, c] : m.constraints) {
    out += name + ": " + text::render_expression(c.lhs);
    out += c.comparator == core::Comparator::Eq   ? " = "
           : c.comparator == core::Comparator::Le ? " <= "
                                                  : " >= ";
    out += util::number_text(c.rhs) + "; ";
  }
  out += "|";
  for (const core::VarRef& v : m.environment_id.variables()) {
    const core::Bounds bounds = v.bounds().value();
    out += v.name().value() + " " + std::string(core::vtype_name(v.vtype().value())) + " [" +
           side_text(bounds.lower, "-inf") + ", " + side_text(bounds.upper, "inf") + "]; ";
  }
  return out;
}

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

}  // namespace ov::translate::testing
