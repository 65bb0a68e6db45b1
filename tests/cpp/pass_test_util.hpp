// Small models for the built-in pass tests, written by variable name.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "text/expression_text.hpp"
#include "text/render_opts.hpp"
#include "serializer/wire.hpp"
#include "pipeline/plan.hpp"

namespace ov::passes::testing {

using core::Comparator;
using core::Expression;
using core::Model;
using core::Vtype;

// A given pair makes both sides finite bounds. With nullopt no bounds are passed, so the
// environment's default for the vtype applies (as in the BQM tests, Integer gets [0, inf]).
inline core::VarRef add(Model& m, const std::string& name, Vtype vtype,
                        std::optional<std::pair<double, double>> bounds = std::nullopt) {
  std::optional<core::LazyBounds> lazy;
  if (bounds) lazy = core::LazyBounds{core::LazyBound::of(bounds->first), core::LazyBound::of(bounds->second)};
  return m.environment_id.add_variable(name, vtype, lazy).value();
}

// The name must already be a variable of m, because the lookup result is unwrapped with value().
inline std::uint32_t idx(const Model& m, const std::string& name) {
  return m.environment_id.get_variable(name).value().index();
}

// offset + sum of coefficient * variable, by name.
inline Expression linear(const Model& m, std::vector<std::pair<std::string, double>> terms,
                         double offset = 0.0) {
  Expression e(m.environment_id, offset);
  // Terms are added one by one through linear.add, in list order. A name listed twice is added
  // twice.
  for (const auto& [name, c] : terms) e.linear.add(idx(m, name), c);
  return e;
}

inline void constrain(Model& m, Expression lhs, Comparator cmp, double rhs, const std::string& name) {
  auto c = core::Constraint::new_(std::move(lhs), rhs, cmp, name).value();
  (void)m.constraints.add(std::move(c), std::nullopt).value();
}

inline std::string text(const Expression& e) { return text::render_expression(e); }
inline std::string constraint_text(const Model& m, const std::string& name) {
  // find(name) is dereferenced without a check, so name must be a constraint of m. The empty
  // braces ask for the default rendering options.
  return text::render_constraint(*m.constraints.find(name), {});
}
inline std::string lhs_text(const Model& m, const std::string& name) {
  return text::render_expression(m.constraints.find(name)->lhs);
}

}  // namespace ov::passes::testing

namespace ov::passes::testing {

using ov::ser::wire::Bytes;

// A cache and the context over it.
struct AnalysisCacheHolder {
  pipeline::AnalysisCache cache;
  // Each call builds a new PassContext over the holder's one cache, so analyses that store results
  // there are seen by later contexts.
  pipeline::PassContext context() const { return pipeline::PassContext{cache}; }
};

}  // namespace ov::passes::testing
