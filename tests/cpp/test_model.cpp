#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/expression_items.hpp"
#include "core/model.hpp"
#include "core/solution.hpp"
#include "expression_test_util.hpp"

namespace {

using namespace ov::core;
using ov::ErrorKind;
using ov::core::testing::terms;

// Builds sums of terms over one environment: {coefficient, {variables}}.
Expression sum(const SharedEnvironment& env,
               std::initializer_list<std::pair<double, std::vector<VarRef>>> terms,
               double offset = 0.0) {
  Expression e(env, offset);
  for (const auto& [c, vars] : terms) {
    Expression t(env, c);
    for (const VarRef& v : vars) EXPECT_TRUE(t.mul_var(v).ok());
    EXPECT_TRUE(e.add_assign(t).ok());
  }
  return e;
}

VarRef var(const SharedEnvironment& env, const std::string& name, Vtype vtype) {
  return env.add_variable(name, vtype, std::nullopt).value();
}

void add_constraint(Model& m, Expression lhs, Comparator c, double rhs, const std::string& name) {
  ASSERT_TRUE(m.constraints.add(Constraint::new_(std::move(lhs), rhs, c, name).value(), std::nullopt)
                  .ok());
}

TEST(ModelNew, EmptyModelAndSpecs) {
  Model m = Model::with_new_environment(std::nullopt);
  EXPECT_EQ(m.name, "unnamed");
  EXPECT_EQ(m.sense, Sense::Min);
  EXPECT_EQ(m.objective.offset, 0.0);
  EXPECT_TRUE(m.objective.linear.empty());
  EXPECT_FALSE(m.objective.quadratic);
  EXPECT_TRUE(m.objective.envidx.same_as(m.environment_id));
  auto specs = m.specs();
  ASSERT_TRUE(specs.ok());
  ModelSpecs expected{Sense::Min, VtypeFlags{}, CtypeFlags{}, 0, 0, 0};
  EXPECT_EQ(*specs, expected);

  Model named = Model::new_(std::string("knap"), Sense::Max, SharedEnvironment());
  EXPECT_EQ(named.name, "knap");
  EXPECT_EQ(named.specs()->sense, Sense::Max);
}

TEST(ModelSpecsWalk, MixedModel) {
  Model m = Model::with_new_environment("m");
  const auto& env = m.environment_id;
  VarRef x = var(env, "x", Vtype::Binary);
  VarRef s = var(env, "s", Vtype::Spin);
  VarRef n = var(env, "n", Vtype::Integer);
  var(env, "unused", Vtype::Real);
  m.objective = sum(env, {{1.0, {x, s}}, {1.0, {n}}});
  add_constraint(m, sum(env, {{1.0, {x}}, {1.0, {n}}}), Comparator::Le, 3.0, "cap");
  add_constraint(m, sum(env, {{1.0, {s}}}), Comparator::Eq, 1.0, "fix");

  auto specs = m.specs();
  ASSERT_TRUE(specs.ok());
  EXPECT_EQ(specs->vtypes->text(), "Binary | Spin | Integer");
  EXPECT_EQ(specs->constraints->text(), "Equality | LessEqual");
  EXPECT_EQ(*specs->max_degree, 2u);
  EXPECT_EQ(*specs->max_constraint_degree, 1u);
  EXPECT_EQ(*specs->max_num_variables, 3u);
  // Walk order: the objective's linear term first, then its quadratic pair.
  EXPECT_EQ(*m.used_variables(), (std::vector<std::string>{"n", "x", "s"}));
  EXPECT_EQ(*m.vtypes(), (std::vector<Vtype>{Vtype::Integer, Vtype::Binary, Vtype::Spin}));
}

TEST(ModelSpecsWalk, InvertedAndCancelledTermsAreNotCounted) {
  Model m = Model::with_new_environment(std::nullopt);
  const auto& env = m.environment_id;
  VarRef x = var(env, "x", Vtype::Binary);
  VarRef y = var(env, "y", Vtype::Integer);
  VarRef nx = x.not_().value();
  m.objective = sum(env, {{2.0, {nx}}, {1.0, {y}}, {-1.0, {y}}});
  EXPECT_EQ(*m.num_variables(), 0u);
  EXPECT_TRUE(m.vtypes()->empty());
  auto specs = m.specs();
  EXPECT_TRUE(specs->vtypes->empty());
  EXPECT_EQ(*specs->max_degree, 1u);
  EXPECT_TRUE(m.used_variables()->empty());
}

// The index walks keep every index once, inverted binaries included: the
// objective's first, then each constraint's new ones.
TEST(ModelSpecsWalk, IndexWalks) {
  Model m = Model::with_new_environment(std::nullopt);
  const auto& env = m.environment_id;
  VarRef x = var(env, "x", Vtype::Real);
  VarRef y = var(env, "y", Vtype::Real);
  VarRef z = var(env, "z", Vtype::Binary);
  VarRef nz = z.not_().value();
  m.objective = sum(env, {{1.0, {y, x}}, {0.0, {z}}});
  add_constraint(m, sum(env, {{1.0, {z}}, {2.0, {y}}}), Comparator::Le, 3.0, "a");
  add_constraint(m, sum(env, {{1.0, {nz}}, {1.0, {x}}}), Comparator::Le, 3.0, "b");
  EXPECT_EQ(constraint_variable_indices(m.constraints),
            (std::vector<std::uint32_t>{y.index(), z.index(), x.index(), nz.index()}));
  EXPECT_EQ(model_variable_indices(m),
            (std::vector<std::uint32_t>{x.index(), y.index(), z.index(), nz.index()}));
}

TEST(ModelCtypeFlags, Text) {
  CtypeFlags f;
  EXPECT_EQ(f.text(), "");
  f.insert(Ctype::GreaterEqual);
  f.insert(Ctype::Unconstrained);
  f.insert(Ctype::Inequality);
  EXPECT_EQ(f.text(), "Unconstrained | Inequality | GreaterEqual");
}

TEST(ModelDeepClone, SharesNothing) {
  Model m = Model::with_new_environment("src");
  const auto& env = m.environment_id;
  VarRef x = var(env, "x", Vtype::Binary);
  VarRef r = env.add_variable("r", Vtype::Real, LazyBounds{LazyBound::of(-1), LazyBound::of(2)})
                 .value();
  m.objective = sum(env, {{3.0, {x, r}}});
  add_constraint(m, sum(env, {{1.0, {r}}}), Comparator::Ge, 0.5, "low");

  Model copy = m.deep_clone();
  EXPECT_FALSE(copy.environment_id.same_as(env));
  EXPECT_TRUE(copy.environment_id.eq(env));
  EXPECT_TRUE(copy.objective.envidx.same_as(copy.environment_id));
  EXPECT_TRUE(copy.constraints.find("low")->lhs.envidx.same_as(copy.environment_id));
  EXPECT_TRUE(copy.objective.matches_by_name(m.objective).value());
  EXPECT_EQ(copy.constraints.find("low")->rhs, 0.5);

  ASSERT_TRUE(copy.environment_id.add_variable("new", Vtype::Binary, std::nullopt).ok());
  EXPECT_EQ(env.num_variables(), 2u);
  EXPECT_EQ(copy.environment_id.next_idx(), 3u);
}

TEST(ModelDeepClone, ExpressionsOfOtherEnvironmentsKeepTheirVariables) {
  Model m = Model::with_new_environment("src");
  SharedEnvironment other, third;
  VarRef x = var(m.environment_id, "x", Vtype::Binary);
  VarRef z = var(other, "z", Vtype::Binary);  // index 0 in each, as x
  VarRef w = var(third, "w", Vtype::Integer);
  m.objective = sum(other, {{3.0, {z}}});
  add_constraint(m, sum(other, {{1.0, {z}}}), Comparator::Le, 0.0, "c");
  add_constraint(m, sum(m.environment_id, {{1.0, {x}}}), Comparator::Le, 1.0, "own");
  add_constraint(m, sum(third, {{2.0, {w}}}), Comparator::Ge, 1.0, "w");

  const Model copy = m.deep_clone();
  const SharedEnvironment& z_env = copy.objective.envidx;
  const SharedEnvironment& w_env = copy.constraints.find("w")->lhs.envidx;
  EXPECT_TRUE(z_env.eq(other) && w_env.eq(third));
  for (const SharedEnvironment* source : {&m.environment_id, &other, &third}) {
    EXPECT_FALSE(z_env.same_as(*source) || w_env.same_as(*source));
  }
  EXPECT_FALSE(z_env.same_as(copy.environment_id) || w_env.same_as(copy.environment_id) ||
               z_env.same_as(w_env));
  // One clone per environment: the expressions that shared one share it.
  EXPECT_TRUE(copy.constraints.find("c")->lhs.envidx.same_as(z_env));
  EXPECT_TRUE(copy.constraints.find("own")->lhs.envidx.same_as(copy.environment_id));
  EXPECT_TRUE(copy.objective.matches_by_name(m.objective).value());
  EXPECT_TRUE(copy.equal_contents(m).value());
  EXPECT_EQ(*copy.used_variables(), (std::vector<std::string>{"z", "x", "w"}));

  ASSERT_TRUE(z_env.add_variable("new", Vtype::Binary, std::nullopt).ok());
  EXPECT_EQ(other.num_variables(), 1u);
}

class ModelSubstitute : public ::testing::Test {
 protected:
  Model m = Model::with_new_environment(std::nullopt);
  SharedEnvironment env = m.environment_id;
  VarRef x = var(env, "x", Vtype::Integer);
  VarRef y = var(env, "y", Vtype::Integer);

  void SetUp() override {
    m.objective = sum(env, {{2.0, {x}}});
    add_constraint(m, sum(env, {{1.0, {x}}}), Comparator::Le, 3.0, "cap");
  }
};

TEST_F(ModelSubstitute, DeletesTargetUnlessReplacementUsesIt) {
  ASSERT_TRUE(m.substitute(x, sum(env, {{1.0, {y}}}, 1.0)).ok());
  const Constraint& cap = *m.constraints.find("cap");
  EXPECT_EQ(cap.lhs.offset, 1.0);
  EXPECT_EQ(cap.lhs.linear.get(y.index()), 1.0);
  EXPECT_EQ(cap.rhs, 3.0);
  EXPECT_EQ(m.objective.offset, 2.0);
  EXPECT_EQ(x.check().error().display(), "variable does not exist: 0");
  // The name is free again; the index is not reused.
  EXPECT_EQ(var(env, "x", Vtype::Binary).index(), 2u);
}

TEST_F(ModelSubstitute, KeepsTargetWhenUsedOrAsked) {
  ASSERT_TRUE(m.substitute(x, sum(env, {{1.0, {x}}, {1.0, {y}}})).ok());
  EXPECT_TRUE(x.check().ok());
  ASSERT_TRUE(m.substitute(x, sum(env, {{1.0, {y}}}), SubstituteTarget::Keep).ok());
  EXPECT_TRUE(x.check().ok());
  EXPECT_EQ(m.objective.linear.get(y.index()), 4.0);
}

// The replacement is one of the model's own expressions: every expression
// must receive it as it was before the substitution began.
TEST_F(ModelSubstitute, ReplacementFromTheModelItselfIsReadAsOnEntry) {
  struct Case {
    const char* what;
    bool objective;  // else the lhs of "first"
  };
  for (const Case c : {Case{"objective", true}, Case{"first constraint", false}}) {
    SCOPED_TRACE(c.what);
    Model model = Model::new_(std::nullopt, Sense::Min, env);
    model.objective = sum(env, {{1.0, {x}}, {1.0, {y}}});
    add_constraint(model, sum(env, {{1.0, {x}}, {1.0, {y}}}), Comparator::Le, 3.0, "first");
    add_constraint(model, sum(env, {{1.0, {x}}}), Comparator::Le, 3.0, "second");
    const Expression& own = c.objective ? model.objective : model.constraints.find("first")->lhs;
    const Expression original = own.clone();
    ASSERT_TRUE(model.substitute(x, own, SubstituteTarget::Keep).ok());
    // x + y with x replaced by x + y is x + 2y; a lone x becomes x + y.
    const Expression* first = &model.constraints.find("first")->lhs;
    for (const Expression* e : {static_cast<const Expression*>(&model.objective), first}) {
      EXPECT_EQ(e->linear.get(x.index()), 1.0);
      EXPECT_EQ(e->linear.get(y.index()), 2.0);
    }
    EXPECT_TRUE(model.constraints.find("second")->lhs.eq(original));
  }
}

// Rows left alone (they do not hold the target) must read exactly as their
// rebuild would: stored zeros, empty parts and rows, and a -0.0 constant are
// what a rebuild drops.
TEST_F(ModelSubstitute, EveryRowReadsAsItsRebuild) {
  VarRef z = var(env, "z", Vtype::Integer);
  VarRef w = var(env, "w", Vtype::Integer);
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::function<Expression()> row;
  };
  const Case cases[] = {
      {"plain", [&] { return sum(env, {{1.0, {y}}, {2.0, {z}}, {3.0, {y, z}}, {4.0, {y, z, w}}}, 1.0); }},
      {"stored zero", [&] { return sum(env, {{1.0, {y}}, {1.0, {z}}, {-1.0, {z}}}); }},
      {"-0.0 constant", [&] {
         Expression e = sum(env, {{1.0, {y}}});
         e.offset = -0.0;
         return e;
       }},
      {"NaN", [&] { return sum(env, {{nan, {y}}, {nan, {y, z}}}, nan); }},
      {"empty quadratic part", [&] {
         Expression e = sum(env, {{1.0, {y}}});
         e.quadratic.emplace();
         return e;
       }},
      {"empty quadratic row", [&] {
         Expression e = sum(env, {{1.0, {y, z}}});
         e.quadratic->row_entry(w.index());
         return e;
       }},
      {"cancelled pair", [&] { return sum(env, {{1.0, {y, z}}, {-1.0, {y, z}}, {1.0, {z, w}}}); }},
      {"cancelled product", [&] { return sum(env, {{1.0, {y, z, w}}, {-1.0, {y, z, w}}, {1.0, {y}}}); }},
      {"target linear", [&] { return sum(env, {{1.0, {x}}, {1.0, {y}}}); }},
      {"target as column", [&] { return sum(env, {{1.0, {y, x}}}); }},
      {"target as row", [&] { return sum(env, {{1.0, {x, w}}}); }},
      {"target in a product", [&] { return sum(env, {{1.0, {y, x, w}}}); }},
  };
  const Expression replacement = sum(env, {{2.0, {y}}}, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model = Model::new_(std::nullopt, Sense::Min, env);
    model.constraints.data.emplace("r", Constraint{c.row(), 0.0, Comparator::Le, "r", false});
    std::string want;
    c.row().substitute(x, replacement).value().append_debug_text(want);
    ASSERT_TRUE(model.substitute(x, replacement, SubstituteTarget::Keep).ok());
    std::string got;
    model.constraints.find("r")->lhs.append_debug_text(got);
    EXPECT_EQ(got, want);
  }
}

// A binary's twin stands for 1 - the binary: it is replaced by 1 - the
// replacement in the same step, also in a row that holds only the twin, and
// leaves the environment with its binary.
TEST(ModelSubstituteTwin, BinaryTargetTakesItsTwinAlong) {
  struct Case {
    const char* what;
    bool names_twin;  // the replacement is z + ~b, else z
    SubstituteTarget mode;
    std::string objective, row;
    bool stays;
  };
  // 3 ~b + 5 b is 3 + 2 f after b := f; the row ~b + z is 1 - f + z.
  const Case cases[] = {
      {"deleted", false, SubstituteTarget::Delete, "2*[1] 3*[]", "1*[]", false},
      {"kept on request", false, SubstituteTarget::Keep, "2*[1] 3*[]", "1*[]", true},
      {"replacement names the twin", true, SubstituteTarget::Delete, "2*[1] 2*[2] 3*[]",
       "-1*[2] 1*[]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model = Model::with_new_environment(std::nullopt);
    const SharedEnvironment env = model.environment_id;
    const VarRef b = var(env, "b", Vtype::Binary);  // 0
    const VarRef z = var(env, "z", Vtype::Binary);  // 1
    const VarRef nb = b.not_().value();             // 2
    model.objective = sum(env, {{3.0, {nb}}, {5.0, {b}}});
    add_constraint(model, sum(env, {{1.0, {nb}}, {1.0, {z}}}), Comparator::Le, 1.0, "row");
    const Expression f = c.names_twin ? sum(env, {{1.0, {z}}, {1.0, {nb}}}) : sum(env, {{1.0, {z}}});
    ASSERT_TRUE(model.substitute(b, f, c.mode).ok());
    EXPECT_EQ(terms(model.objective), c.objective);
    EXPECT_EQ(terms(model.constraints.find("row")->lhs), c.row);
    EXPECT_EQ(b.check().ok(), c.stays);
    EXPECT_EQ(nb.check().ok(), c.stays);
  }
}

TEST_F(ModelSubstitute, InvertedTargetUsedByReplacementStays) {
  VarRef b = var(env, "b", Vtype::Binary);
  VarRef nb = b.not_().value();
  m.objective = sum(env, {{1.0, {nb}}});
  ASSERT_TRUE(m.substitute(nb, sum(env, {{1.0, {nb}}, {1.0, {y}}})).ok());
  EXPECT_TRUE(nb.check().ok());
  EXPECT_TRUE(m.specs().ok());
}

TEST_F(ModelSubstitute, OtherEnvironmentChangesNothing) {
  SharedEnvironment other;
  VarRef z = var(other, "x", Vtype::Integer);
  auto st = m.substitute(z, Expression(env, 1.0));
  EXPECT_EQ(st.error().kind(), ErrorKind::DifferentEnvironments);
  st = m.substitute(x, Expression(other, 1.0));
  EXPECT_EQ(st.error().kind(), ErrorKind::DifferentEnvironments);
  EXPECT_EQ(m.objective.linear.get(x.index()), 2.0);
  EXPECT_TRUE(x.check().ok());
}

TEST_F(ModelSubstitute, WalksReportVariablesDeletedThroughAnotherModel) {
  Model sibling = Model::new_(std::nullopt, Sense::Min, env);
  sibling.objective = sum(env, {{1.0, {x}}});
  ASSERT_TRUE(sibling.substitute(x, sum(env, {{1.0, {y}}})).ok());
  // m still names x (index 0), which no longer resolves.
  for (auto err : {m.specs().error(), m.num_variables().error(), m.vtypes().error(),
                   m.used_variables().error()}) {
    EXPECT_EQ(err.display(), "variable does not exist: 0");
  }
  EXPECT_EQ(m.evaluate(Solution{}, std::nullopt).error().display(), "variable does not exist: 0");
  EXPECT_EQ(m.variables().error().display(), "variable does not exist: 0");
  EXPECT_EQ(m.violated_constraints(Solution{}, 0, std::nullopt).error().display(),
            "variable does not exist: 0");
}

TEST(ModelVariables, EachInTheEnvironmentOfItsExpression) {
  Model m = Model::with_new_environment(std::nullopt);
  SharedEnvironment other;
  VarRef a = var(m.environment_id, "a", Vtype::Binary);
  VarRef b = var(m.environment_id, "b", Vtype::Integer);
  VarRef o = var(other, "o", Vtype::Spin);  // index 0, as a
  // An objective of another environment is stored unchecked; its variables
  // are read there.
  m.objective = sum(other, {{1.0, {o}}});
  add_constraint(m, sum(m.environment_id, {{1.0, {b}}, {2.0, {a}}}), Comparator::Le, 1.0, "c");
  auto vars = m.variables();
  ASSERT_TRUE(vars.ok());
  // Index 0 of the objective's environment is o, not a: each is met once.
  ASSERT_EQ(vars->size(), 3u);
  EXPECT_TRUE((*vars)[0].same_as(o));
  EXPECT_TRUE((*vars)[1].same_as(a));
  EXPECT_TRUE((*vars)[2].same_as(b));
  EXPECT_EQ(*m.vtypes(), (std::vector<Vtype>{Vtype::Spin, Vtype::Binary, Vtype::Integer}));
  EXPECT_EQ(*m.num_variables(), 3u);
}

class ModelEqualContents : public ::testing::Test {
 protected:
  static Model build(const std::vector<std::string>& order, double rhs = 1.0, Comparator c = Comparator::Le,
                     Sense sense = Sense::Min, const std::string& cname = "c") {
    Model m = Model::with_new_environment("any");
    for (const auto& name : order) var(m.environment_id, name, Vtype::Binary);
    const VarRef x = m.environment_id.get_variable("x").value();
    const VarRef y = m.environment_id.get_variable("y").value();
    m.objective = sum(m.environment_id, {{2.0, {x}}, {1.0, {x, y}}}, 3.0);
    add_constraint(m, sum(m.environment_id, {{1.0, {x}}, {1.0, {y}}}), c, rhs, cname);
    m.sense = sense;
    return m;
  }
};

TEST_F(ModelEqualContents, ByNameAndBothWays) {
  const Model base = build({"x", "y"});
  Model renamed = build({"y", "x"});
  renamed.name = "other";
  EXPECT_TRUE(base.equal_contents(renamed).value());
  EXPECT_TRUE(base.equal_contents(base).value());
  for (const Model& differs : {build({"x", "y"}, 2.0), build({"x", "y"}, 1.0, Comparator::Ge),
                               build({"x", "y"}, 1.0, Comparator::Le, Sense::Max),
                               build({"x", "y"}, 1.0, Comparator::Le, Sense::Min, "d"),
                               build({"x", "y", "z"})}) {
    EXPECT_FALSE(base.equal_contents(differs).value());
    EXPECT_FALSE(differs.equal_contents(base).value());
  }
  // An objective that is a part of the other's is unequal from both sides.
  Model part = build({"x", "y"});
  part.objective = sum(part.environment_id, {{2.0, {part.environment_id.get_variable("x").value()}}}, 3.0);
  EXPECT_FALSE(base.equal_contents(part).value());
  EXPECT_FALSE(part.equal_contents(base).value());
  Model nan = build({"x", "y"}, std::nan(""));
  EXPECT_FALSE(nan.equal_contents(nan).value());
  // An objective stored from another environment (x at index 1 there) is
  // matched through its own environment's names.
  Model foreign = build({"x", "y"});
  foreign.objective = build({"y", "x"}).objective.clone();
  EXPECT_TRUE(base.equal_contents(foreign).value());
  EXPECT_TRUE(foreign.equal_contents(base));
  foreign.objective.offset = 4.0;
  EXPECT_FALSE(base.equal_contents(foreign).value());
}

}  // namespace
