/*
 * Tests the built-in analyses on a small model built by Fixture. The analyses are max_bias, the
 * lhs_minimum and lhs_maximum ranges with their per-constraint minima, the infeasibility check,
 * and the specs check with its mismatch text. Analyses that need linear constraints refuse
 * quadratic and higher-order ones with texts naming the constraint. The last test runs each
 * analysis pass into one AnalysisCache. It then reads results back through cached_result, which
 * checks the stored type as well as the key.
 */
#include <gtest/gtest.h>

#include "core/constraint.hpp"
#include "core/model.hpp"
#include "passes/check_infeasible_constraints/check_infeasible_constraints.hpp"
#include "passes/check_specs/check_specs.hpp"
#include "passes/max_bias/max_bias.hpp"
#include "passes/min_value_for_constraint/min_value_for_constraint.hpp"
#include "passes/specs/specs.hpp"

namespace {

using namespace ov::core;
using namespace ov::passes;
using ov::pipeline::AnalysisCache;
using ov::pipeline::PassContext;

// A model over x, y binary, i in [0, 5] integer, r real without bounds,
// u integer in [0, unbounded).
struct Fixture {
  // Each Fixture gets its own environment, so variables from one test or case never appear in
  // another.
  Model m = Model::with_new_environment(std::nullopt);
  VarRef x = var("x", Vtype::Binary);
  VarRef y = var("y", Vtype::Binary);
  VarRef i = var("i", Vtype::Integer, LazyBounds{LazyBound::of(0), LazyBound::of(5)});
  VarRef r = var("r", Vtype::Real);
  VarRef u = var("u", Vtype::Integer, LazyBounds{LazyBound::of(0), LazyBound::unlimited()});

  // value() assumes the name is not yet taken in this environment.
  VarRef var(const char* n, Vtype t, std::optional<LazyBounds> b = std::nullopt) {
    return m.environment_id.add_variable(n, t, b).value();
  }
  // Each term goes through add_assign_var under EXPECT, so a failed add is reported but the
  // expression is still returned.
  Expression lin(std::initializer_list<std::pair<double, VarRef>> terms) {
    Expression e(m.environment_id);
    for (const auto& [c, v] : terms) EXPECT_TRUE(e.add_assign_var(v, c).ok());
    return e;
  }
  void constrain(const char* name, Expression lhs, Comparator c, double rhs) {
    // ASSERT inside a void helper only returns from the helper; the calling test keeps running.
    ASSERT_TRUE(m.constraints.add(Constraint::new_(std::move(lhs), rhs, c, name).value(), std::nullopt).ok());
  }
};

TEST(MaxBiasAnalysis, LargestAbsoluteCoefficient) {
  Fixture f;
  f.m.objective = f.lin({{3, f.x}, {-7, f.y}});
  f.m.objective.offset = 100;
  Expression xy = f.lin({{2, f.x}});
  ASSERT_TRUE(xy.mul_var(f.y).ok());
  ASSERT_TRUE(f.m.objective.add_assign(xy).ok());
  // The largest of |3|, |-7| and |2| from the xy product, so 7. The offset 100 is not counted.
  EXPECT_EQ(max_bias(f.m.objective).val, 7.0);
  // An expression with only a constant has no coefficients, so 0.
  EXPECT_EQ(max_bias(Expression(f.m.environment_id, 5.0)).val, 0.0);
  // The NaN coefficient does not win, leaving |-0.5|.
  Expression nan = f.lin({{std::nan(""), f.x}, {-0.5, f.y}});
  EXPECT_EQ(max_bias(nan).val, 0.5);
}

// std::to_string prints six decimals, hence the "0.000000" forms below.
std::string bound_text(const ov::Result<Bound>& b) {
  if (!b.ok()) return b.error().display();
  return b.value().unbounded ? "unbounded" : std::to_string(b.value().value);
}

TEST(MinValueForConstraint, LeftHandSideRanges) {
  Fixture f;
  EXPECT_EQ(bound_text(lhs_minimum(f.lin({{1, f.x}, {1, f.y}}))), "0.000000");
  // -2i with i at most 5 gives -10. u at its lower bound 0 adds nothing.
  EXPECT_EQ(bound_text(lhs_minimum(f.lin({{-2, f.i}, {1, f.u}}))), "-10.000000");
  // -u with u unbounded above makes the minimum unbounded.
  EXPECT_EQ(bound_text(lhs_minimum(f.lin({{1, f.x}, {-1, f.u}}))), "unbounded");
  // x at 1 plus 2i with i at 5 gives 11.
  EXPECT_EQ(bound_text(lhs_maximum(f.lin({{1, f.x}, {2, f.i}}))), "11.000000");
  EXPECT_EQ(bound_text(lhs_minimum(Expression(f.m.environment_id))), "0.000000");
}

TEST(MinValueForConstraint, PerConstraintAndNonlinearRefusals) {
  Fixture f;
  f.constrain("a", f.lin({{1, f.x}, {1, f.y}}), Comparator::Le, 1);
  Expression cancelled = f.lin({{1, f.x}});
  Expression xy = f.lin({{1, f.x}});
  ASSERT_TRUE(xy.mul_var(f.y).ok());
  ASSERT_TRUE(cancelled.add_assign(xy).ok());
  // The xy term cancels to a stored 0.0. Constraint b is still accepted below, so a zero product
  // term does not count as quadratic.
  ASSERT_TRUE(cancelled.add_assign(std::move(xy).mul_f64(-1.0)).ok());  // a stored 0.0
  f.constrain("b", std::move(cancelled), Comparator::Le, 1);
  auto values = min_value_for_constraint(f.m);
  ASSERT_TRUE(values.ok());
  EXPECT_EQ(values.value().size(), 2u);
  // x + y over two binaries has minimum 0.
  EXPECT_EQ(*values.value().find_ptr("a"), Bound::of(0));

  Expression quad = f.lin({{1, f.x}});
  ASSERT_TRUE(quad.mul_var(f.i).ok());
  f.constrain("q", std::move(quad), Comparator::Le, 1);
  // The one quadratic constraint makes the whole analysis fail, not only q's entry.
  auto refused = min_value_for_constraint(f.m);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(),
            "external: analysis 'min-value-for-constraint' failed: constraint 'q' contains quadratic "
            "terms. This is not supported, constraints must be linear.");

  // f.m still holds q, so a fresh model is needed to reach the higher-order error for h.
  Fixture g;
  Expression cubic = g.lin({{1, g.x}});
  ASSERT_TRUE(cubic.mul_var(g.y).ok());
  ASSERT_TRUE(cubic.mul_var(g.i).ok());
  g.constrain("h", std::move(cubic), Comparator::Le, 1);
  EXPECT_EQ(min_value_for_constraint(g.m).error().display(),
            "external: analysis 'min-value-for-constraint' failed: constraint 'h' contains "
            "higher-order terms. This is not supported, constraints must be linear.");
}

TEST(CheckInfeasibleConstraints, FirstInfeasibleConstraint) {
  struct Case {
    std::vector<std::pair<double, int>> lhs;  // coefficient, variable (0 x, 1 y, 2 u)
    Comparator cmp;
    double rhs;
    const char* error;  // empty when feasible
  };
  // x + y over binaries ranges over [0, 2]. So <= -1, >= 3, >= 2.5 and == 7 fall outside it, while
  // == 1 and <= 2 fall inside. The rhs prints in shortest form: 2.5 keeps its decimal and 3 has
  // none.
  const Case cases[] = {
      {{{1, 0}, {1, 1}}, Comparator::Le, -1, "'<= -1'"},
      {{{1, 0}, {1, 1}}, Comparator::Ge, 3, "'>= 3'"},
      {{{1, 0}, {1, 1}}, Comparator::Ge, 2.5, "'>= 2.5'"},
      {{{1, 0}, {1, 1}}, Comparator::Eq, 1, ""},
      {{{1, 0}, {1, 1}}, Comparator::Eq, 7, "'== 7'"},
      {{{1, 0}, {1, 2}}, Comparator::Eq, 1e9, ""},  // unbounded above: never reported
      {{{1, 0}, {1, 1}}, Comparator::Le, 2, ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    const VarRef vars[] = {f.x, f.y, f.u};
    Expression lhs(f.m.environment_id);
    for (auto [k, v] : c.lhs) ASSERT_TRUE(lhs.add_assign_var(vars[v], k).ok());
    f.constrain("c", std::move(lhs), c.cmp, c.rhs);
    auto checked = check_infeasible_constraints(f.m);
    // An empty error text marks a case that must pass.
    if (*c.error == '\0') {
      EXPECT_TRUE(checked.ok()) << c.rhs;
      continue;
    }
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().display(),
              std::string("model is infeasible at check-infeasibile-constraints: constraint 'c' is "
                          "infeasible: LHS range cannot satisfy ") + c.error);
  }
  Fixture empty;
  // A model without constraints has nothing to report.
  EXPECT_TRUE(check_infeasible_constraints(empty.m).ok());
}

// Runs check-specs against an empty snapshot, writing into a separate cache. It returns "ok" only
// if the result was stored. On failure it also confirms that nothing was stored, then returns the
// error text.
std::string check_specs(const Model& m, ModelSpecs required) {
  AnalysisCache cache;
  const AnalysisCache snapshot;
  auto done = CheckModelSpecsAnalysis(std::move(required)).run(m, PassContext{snapshot}, cache);
  if (done.ok()) return cache.contains("orvo_model::check-specs") ? "ok" : "not stored";
  EXPECT_FALSE(cache.contains("orvo_model::check-specs"));
  return done.error().display();
}

TEST(CheckSpecs, MismatchLines) {
  const std::string head = "external: analysis 'check-specs' failed: model specs do not match the requirements:\n";
  VtypeFlags bsi;
  bsi.insert(Vtype::Binary);
  bsi.insert(Vtype::Spin);
  bsi.insert(Vtype::Integer);

  Fixture binary;
  binary.m.objective = binary.lin({{1, binary.x}});
  ModelSpecs vt;
  vt.vtypes = bsi;
  EXPECT_EQ(check_specs(binary.m, vt), "ok");

  Fixture mixed;
  mixed.m.objective = mixed.lin({{1, mixed.x}, {1, mixed.r}});
  // Real is not among the required vtypes, and the line shows the model's full flags against the
  // required ones.
  EXPECT_EQ(check_specs(mixed.m, vt), head + "  vtypes is 'Binary | Real', expected 'Binary | Spin | Integer'\n");

  mixed.m.sense = Sense::Max;
  ModelSpecs both = vt;
  both.sense = Sense::Min;
  both.max_num_variables = 1;
  // Mismatches come one per line, two-space indented, in the order sense, vtypes, max num
  // variables. The count 2 is the variables in the objective, not the five in the environment.
  EXPECT_EQ(check_specs(mixed.m, both),
            head + "  sense is 'Maximize', expected 'Minimize'\n"
                   "  vtypes is 'Binary | Real', expected 'Binary | Spin | Integer'\n"
                   "  max num variables is '2', expected '1'\n");

  Fixture cubic;
  Expression e = cubic.lin({{1, cubic.x}});
  ASSERT_TRUE(e.mul_var(cubic.y).ok());
  ModelSpecs deg;
  deg.max_degree = 2;
  cubic.m.objective = e;
  // xy has degree 2, within the limit.
  EXPECT_EQ(check_specs(cubic.m, deg), "ok");
  // Multiplying by i raises the degree to 3.
  ASSERT_TRUE(cubic.m.objective.mul_var(cubic.i).ok());
  EXPECT_EQ(check_specs(cubic.m, deg), head + "  max degree is '3', expected '2'\n");

  ModelSpecs none;
  none.constraints = CtypeFlags{};
  // A requirement of empty constraint flags still yields a mismatch line against a default
  // ModelSpecs.
  EXPECT_EQ(specs_mismatch_lines(ModelSpecs{}, none), "  constraint types is 'None', expected ''\n");
}

TEST(BuiltinAnalyses, NamesKeysTextsAndCachedTypes) {
  Fixture f;
  f.m.objective = f.lin({{-4, f.x}});
  const MaxBiasAnalysis mb;
  const SpecsAnalysis sp;
  const MinValueForConstraintAnalysis mv;
  const CheckInfeasibleConstraintsAnalysis ci;
  // An analysis's display name is its pass name behind a prefix.
  EXPECT_EQ(mb.fmt(), "🔎 max-bias");
  EXPECT_EQ(sp.fmt(), "🔎 specs");
  // provides() is the namespaced key the result is cached under.
  EXPECT_EQ(ci.provides(), "orvo_model::check-infeasibile-constraints");
  AnalysisCache cache;
  const AnalysisCache snapshot;
  // mb runs twice, yet the cache ends with four entries, because results are keyed by provides().
  for (const ov::pipeline::AnalysisPass* a :
       std::initializer_list<const ov::pipeline::AnalysisPass*>{&mb, &sp, &mv, &ci, &mb}) {
    ASSERT_TRUE(a->run(f.m, PassContext{snapshot}, cache).ok());
  }
  EXPECT_EQ(cache.size(), 4u);
  // |-4| from the objective's single term.
  EXPECT_EQ(cache.get("orvo_model::max-bias")->get_if<MaxBias>()->val, 4.0);
  EXPECT_TRUE(cache.get("orvo_model::specs")->get_if<ModelSpecs>());
  EXPECT_TRUE(cache.get("orvo_model::min-value-for-constraint")->get_if<MinConstraintValues>());
  // Reading a result checks its exact type.
  PassContext ctx{cache};
  EXPECT_TRUE(cached_result<MaxBias>(ctx, "orvo_model::max-bias").ok());
  // The key exists but holds ModelSpecs, so the type check fails. The error text is the same as
  // for an absent key.
  EXPECT_EQ(cached_result<MaxBias>(ctx, "orvo_model::specs").error().display(),
            "missing analysis pass 'orvo_model::specs'");
  EXPECT_EQ(cached_result<MaxBias>(ctx, "nope").error().display(), "missing analysis pass 'nope'");
}

}  // namespace
