// Expression queries: zero rules, equality, the walks and the debug text.
// (The term stores beneath are tested in test_term_store.cpp.)
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/expression.hpp"
#include "core/expression_items.hpp"
#include "expression_test_util.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;
using ov::core::testing::add_var;

// Copies the linear part's stored entries as (index, bias) pairs in the order entries() yields
// them, stored zeros included, so two expressions can be compared entry for entry rather than only
// through eq.
std::vector<std::pair<std::uint32_t, double>> linear_of(const Expression& e) {
  std::vector<std::pair<std::uint32_t, double>> out;
  for (const OneVarTerm& t : e.linear.entries()) out.emplace_back(t.idx, t.bias);
  return out;
}

// Reduces each VarRef to its index, so that walk results can be compared against plain index
// lists.
std::vector<std::uint32_t> indices_of(std::span<const VarRef> refs) {
  std::vector<std::uint32_t> out;
  for (const VarRef& r : refs) out.push_back(r.index());
  return out;
}

// ---- expression queries ----

class ExpressionQueries : public ::testing::Test {
 protected:
  // Variables get indices in the order they are added, so x is 0, y is 1 and z is 2, as the
  // expected lists and debug text below rely on.
  SharedEnvironment env;
  VarRef x = add_var(env, "x", Vtype::Binary);
  VarRef y = add_var(env, "y", Vtype::Integer);
  VarRef z = add_var(env, "z", Vtype::Real);
  // nx is the twin of the binary x. The walks report it as x, and it alone adds nothing to
  // num_vars.
  VarRef nx = x.not_().value();

  // Adds each pair through linear.add, so a variable listed twice accumulates into one entry and a
  // zero coefficient is still stored.
  Expression linear_expr(std::initializer_list<std::pair<VarRef, double>> terms,
                         double offset = 0.0) {
    Expression e(env, offset);
    for (const auto& [v, c] : terms) e.linear.add(v.index(), c);
    return e;
  }
};

// Degree reflects only the highest part holding a nonzero coefficient. The four-entry list with
// 0.0 leaves it at 2, and the three-entry list with 1.0 raises it to 3.
TEST_F(ExpressionQueries, Degree) {
  Expression e(env, 5.0);
  EXPECT_EQ(e.degree(), 0u);
  e.linear.add(x.index(), 1.0);
  EXPECT_EQ(e.degree(), 1u);
  // emplace() creates the optional quadratic part, and entry() returns the coefficient for the
  // pair so that += accumulates into it.
  e.quadratic.emplace().entry(x.index(), y.index()) += 1.0;
  EXPECT_EQ(e.degree(), 2u);
  e.higher_order.emplace().entry(std::vector<std::uint32_t>{0, 1, 2, 1}) += 0.0;
  EXPECT_EQ(e.degree(), 2u);  // a stored zero does not count
  e.higher_order->entry(std::vector<std::uint32_t>{0, 1, 2}) += 1.0;
  EXPECT_EQ(e.degree(), 3u);
}

// Adding 2 and then -2 leaves x stored with 0.0. The item walk, degree and num_vars skip it, eq
// still sees the extra entry, and matches_by_name ignores it.
TEST_F(ExpressionQueries, StoredZeroIsInvisibleExceptToEquality) {
  Expression e(env);
  e.linear.add(x.index(), 2.0);
  e.linear.add(x.index(), -2.0);
  EXPECT_FALSE(ExpressionItems(e).next());
  EXPECT_EQ(e.degree(), 0u);
  EXPECT_EQ(e.num_vars().value(), 0u);
  EXPECT_FALSE(e.eq(Expression(env)));
  EXPECT_TRUE(e.matches_by_name(Expression(env)).value());
}

// in_other names a variable x at index 0 with the same coefficient and offset, so only the
// environment tells it apart from the first case's expression.
TEST_F(ExpressionQueries, ExactEquality) {
  SharedEnvironment other_env;
  add_var(other_env, "x", Vtype::Binary);
  Expression in_other(other_env, 1.0);
  in_other.linear.add(0, 1.0);

  Expression zero_quadratic = linear_expr({{x, 1.0}});
  // An empty quadratic part that is present is enough to make eq differ from an expression without
  // one.
  zero_quadratic.quadratic.emplace();
  Expression with_nan = linear_expr({{x, kNaN}});
  // y is first stored with 0.0 and then gets +1 and -1, so it ends as a stored zero that eq
  // counts.
  Expression ordered_zero = linear_expr({{x, 1.0}, {y, 0.0}});
  ordered_zero.linear.add(y.index(), 1.0);
  ordered_zero.linear.add(y.index(), -1.0);

  struct Case {
    const char* what;
    Expression a, b;
    bool equal;
  };
  // Each case lists two expressions and whether eq must hold. The -0.0 case shows offsets compare
  // as numbers, not as bits.
  const Case cases[] = {
      {"same terms", linear_expr({{x, 1.0}}, 1.0), linear_expr({{x, 1.0}}, 1.0), true},
      {"offsets differ", linear_expr({{x, 1.0}}, 1.0), linear_expr({{x, 1.0}}, 2.0), false},
      {"-0.0 offset equals 0.0", linear_expr({{x, 1.0}}, -0.0), linear_expr({{x, 1.0}}), true},
      {"other environment", linear_expr({{x, 1.0}}, 1.0), in_other, false},
      {"quadratic part on one side", zero_quadratic, linear_expr({{x, 1.0}}), false},
      {"stored zero counts", ordered_zero, linear_expr({{x, 1.0}}), false},
      {"NaN never equal", with_nan, with_nan, false},
      {"twin not counted but compared", linear_expr({{x, 1.0}, {nx, 1.0}}),
       linear_expr({{x, 1.0}}), false},
  };
  // Checking both directions confirms that eq gives the same answer whichever side it is called
  // on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.eq(c.b), c.equal);
    EXPECT_EQ(c.b.eq(c.a), c.equal);
  }
}

// Both sides store the two lists in opposite insertion order. b also gets an entry created by
// entry() with no +=, which holds 0.0 and, unlike a linear stored zero, does not break equality.
TEST_F(ExpressionQueries, HigherOrderEqualityIgnoresStoredZerosAndOrder) {
  Expression a(env);
  Expression b(env);
  a.higher_order.emplace();
  b.higher_order.emplace();
  const std::vector<std::uint32_t> l1{0, 1, 2}, l2{1, 1, 2};
  a.higher_order->entry(l1) += 1.0;
  a.higher_order->entry(l2) += 2.0;
  b.higher_order->entry(l2) += 2.0;
  b.higher_order->entry(l1) += 1.0;
  b.higher_order->entry(std::vector<std::uint32_t>{0, 0, 1});  // stored 0.0
  EXPECT_TRUE(a.eq(b));
  // Raising l1 on b to 2.0 against a's 1.0 must break equality.
  b.higher_order->entry(l1) += 1.0;
  EXPECT_FALSE(a.eq(b));
  EXPECT_FALSE(a.eq(Expression(env)));  // one side without the part
}

// Variables are matched by name across environments. x2 is added after y2, so it sits at index 1
// in env2 while x sits at 0, and the match has to go through names, not indices.
TEST_F(ExpressionQueries, MatchesByName) {
  SharedEnvironment env2;
  const VarRef y2 = add_var(env2, "y", Vtype::Integer);
  const VarRef x2 = add_var(env2, "x", Vtype::Binary);  // other index than x
  add_var(env2, "w", Vtype::Binary);

  // Builds an expression in any environment, unlike the fixture's linear_expr, which always uses
  // env.
  auto in = [](const SharedEnvironment& e, std::initializer_list<std::pair<VarRef, double>> terms,
               double offset) {
    Expression out(e, offset);
    for (const auto& [v, c] : terms) out.linear.add(v.index(), c);
    return out;
  };
  struct Case {
    const char* what;
    Expression a, b;
    bool match;
  };
  // q1 stores the pair as (x, y) and q2 as (y2, x2), so the names agree while the argument order
  // differs.
  Expression q1 = in(env, {}, 0.0);
  q1.quadratic.emplace().entry(x.index(), y.index()) += 3.0;
  Expression q2 = in(env2, {}, 0.0);
  q2.quadratic.emplace().entry(y2.index(), x2.index()) += 3.0;
  const Case cases[] = {
      {"same name other env", in(env, {{x, 2.0}}, 0.0), in(env2, {{x2, 2.0}}, 0.0), true},
      {"extra term", in(env, {{x, 2.0}}, 0.0), in(env2, {{x2, 2.0}, {y2, 1.0}}, 0.0), false},
      {"constant", in(env, {{x, 2.0}}, 1.0), in(env2, {{x2, 2.0}}, 0.0), false},
      {"name missing", in(env, {{z, 2.0}}, 0.0), in(env2, {}, 0.0), false},
      {"quadratic pair in other index order", q1, q2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both directions are checked, so a name missing on either side gives the same false.
    EXPECT_EQ(c.a.matches_by_name(c.b).value(), c.match);
    EXPECT_EQ(c.b.matches_by_name(c.a).value(), c.match);
  }
}

// The expected list shows the walk order: linear terms by index, then quadratic pairs, then
// higher-order lists, then the constant last. The zero linear x and the zero y*y pair are skipped,
// and (z, x) and {2,1,0} come out sorted as {0,2} and {0,1,2}.
TEST_F(ExpressionQueries, ItemsOrder) {
  Expression e(env, 3.0);
  e.linear.add(y.index(), 2.0);
  e.linear.add(x.index(), 0.0);
  e.linear.add(z.index(), 1.0);
  e.quadratic.emplace().entry(z.index(), x.index()) += 4.0;
  e.quadratic->entry(y.index(), y.index()) += 0.0;
  e.higher_order.emplace().entry(std::vector<std::uint32_t>{2, 1, 0}) += 5.0;

  std::vector<std::pair<std::vector<std::uint32_t>, double>> got;
  for (const TermItem& item : ExpressionItems(e)) {
    got.emplace_back(indices_of(item.variables), item.coefficient);
    // Each reported VarRef must refer to the fixture's environment.
    for (const VarRef& v : item.variables) EXPECT_TRUE(v.env().same_as(env));
  }
  const std::vector<std::pair<std::vector<std::uint32_t>, double>> expected = {
      {{1}, 2.0}, {{2}, 1.0}, {{0, 2}, 4.0}, {{0, 1, 2}, 5.0}, {{}, 3.0}};
  EXPECT_EQ(got, expected);

  // With a zero offset no constant item is produced, so 2x yields exactly one item before next()
  // returns false.
  Expression no_constant(env);
  no_constant.linear.add(x.index(), 2.0);
  ExpressionItems items(no_constant);
  EXPECT_TRUE(items.next());
  EXPECT_FALSE(items.next());
}

// Pairs are reported with row below column and in row order: (x, y) as (0, 1) first, then (z, y)
// as (1, 2). The zero (x, z) pair is dropped.
TEST_F(ExpressionQueries, QuadraticWalks) {
  Expression e(env);
  e.quadratic.emplace().entry(z.index(), y.index()) += 2.0;
  e.quadratic->entry(x.index(), z.index()) += 0.0;
  e.quadratic->entry(x.index(), y.index()) += 3.0;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> refs;
  for (const QuadraticTermRef& t : QuadraticTermRefs(e)) {
    refs.emplace_back(t.row.index(), t.column.index(), t.coefficient);
  }
  EXPECT_EQ(refs, (std::vector<std::tuple<std::uint32_t, std::uint32_t, double>>{
                      {0, 1, 3.0}, {1, 2, 2.0}}));
  // Times x by the list rule: x*y*x collapses to x*y, y*z*x stays cubic.
  QuadraticVarProducts products(*e.quadratic, x);
  // Exactly two products come out for the two nonzero pairs. The cubic one's list {1, 2, 0} shows
  // the multiplier appended after the pair, not sorted in.
  auto first = products.next();
  auto second = products.next();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(products.next());
  EXPECT_EQ(first->kind, ProductTerm::Kind::Quadratic);
  EXPECT_EQ(first->coefficient, 3.0);
  EXPECT_EQ(second->kind, ProductTerm::Kind::HigherOrder);
  EXPECT_EQ(second->list, (IndexList{1, 2, 0}));
}

// Indices are visited in first-seen order with duplicates dropped: linear x1 gives 1, then the
// pairs give 0 and 2. That yields {1, 0, 2} and a count of 3.
TEST_F(ExpressionQueries, VariableWalks) {
  SharedEnvironment e3;
  const VarRef x0 = add_var(e3, "x0", Vtype::Binary);
  const VarRef x1 = add_var(e3, "x1", Vtype::Binary);
  const VarRef x2 = add_var(e3, "x2", Vtype::Binary);
  Expression e(e3);
  e.linear.add(x1.index(), 1.0);
  e.quadratic.emplace().entry(x0.index(), x1.index()) += 1.0;
  e.quadratic->entry(x0.index(), x2.index()) += 1.0;
  std::vector<std::uint32_t> order;
  for (std::uint32_t i : ExpressionVariableIndices(e)) order.push_back(i);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 0, 2}));
  EXPECT_EQ(e.num_vars().value(), 3u);

  // x and its twin nx both carry terms, yet the variable list reports x alone. A linear nx on its
  // own counts as zero variables even in num_vars_counting_deleted.
  Expression twins = linear_expr({{x, 2.0}, {nx, 3.0}});
  EXPECT_EQ(indices_of(expression_variables(twins).value()), (std::vector<std::uint32_t>{x.index()}));
  EXPECT_EQ(linear_expr({{nx, 3.0}}).num_vars().value(), 0u);
  EXPECT_EQ(linear_expr({{nx, 3.0}}).num_vars_counting_deleted(), 0u);
}

// A variable deleted while an expression still names it: what looks it up
// refuses with its index, what does not answers.
TEST_F(ExpressionQueries, DeletedVariableIsRefusedWhereItIsLookedUp) {
  // gone is used linearly in e and in the pair x * gone, while q mentions only y, so each call
  // below can be tried with and without the deleted variable.
  const VarRef gone = add_var(env, "gone", Vtype::Real);
  Expression e = linear_expr({{x, 1.0}, {gone, 2.0}});
  Expression q(env);
  q.linear.add(y.index(), 1.0);
  Expression pair(env);
  pair.quadratic.emplace().entry(x.index(), gone.index()) += 1.0;
  ASSERT_TRUE(env.remove_variable(gone.index()));
  // A refusal must be an error whose message ends with the deleted variable's index.
  auto refused = [&](const auto& result) {
    return !result.ok() && result.error().display() == "variable does not exist: " + std::to_string(gone.index());
  };
  EXPECT_TRUE(refused(e.num_vars()));
  EXPECT_TRUE(refused(expression_variables(e)));
  EXPECT_TRUE(refused(e.matches_by_name(q)));
  EXPECT_FALSE(q.matches_by_name(e).value());  // decided before e's variables are read
  EXPECT_TRUE(refused(pair.neighborhood(x.index())));
  // The derivative by x of x * gone is gone with coefficient 1, worked out without looking gone
  // up.
  EXPECT_EQ(pair.derivative(x.index()).linear.get(gone.index()), 1.0);
  // Whichever side of the product holds gone, mul_assign refuses and leaves the target exactly as
  // it was, checked with eq against a clone taken before.
  for (bool deleted_first : {true, false}) {
    Expression product = deleted_first ? e.clone() : q.clone();
    const Expression other = deleted_first ? q.clone() : e.clone();
    const Expression before = product.clone();
    EXPECT_TRUE(refused(product.mul_assign(other)));
    EXPECT_TRUE(product.eq(before));
  }
  Expression times_x = e.clone();
  EXPECT_TRUE(refused(times_x.mul_var(x)));
  EXPECT_TRUE(refused(pair.substitute(x, q)));  // x * gone needs gone's vtype
  EXPECT_TRUE(e.substitute(x, e).ok());            // a linear x needs none
  Expression squared = e.clone();
  EXPECT_TRUE(refused(squared.pow_assign(2)));
  // No lookup: equality, the count for writers, copies, sums and scaling.
  EXPECT_TRUE(e.eq(e));
  EXPECT_FALSE(e.eq(q));
  // Unlike num_vars, this count includes the deleted variable: x and gone give 2.
  EXPECT_EQ(e.num_vars_counting_deleted(), 2u);
  Expression sum = e.clone();
  EXPECT_TRUE(sum.add_assign(q).ok());
  // Summing with q works, and scaling by 2.0 turns gone's 2.0 into 4.0.
  EXPECT_EQ(sum.scaled(2.0).linear.get(gone.index()), 4.0);
  EXPECT_NE(e.debug_text().find("num_vars: 2 }"), std::string::npos);
}

// y is added before x, yet the text lists idx 0 first, so linear entries print in index order.
// Whole numbers print with a trailing .0, and 1e16 prints as 1e16.
TEST_F(ExpressionQueries, DebugText) {
  Expression e(env, 1.0);
  e.linear.add(y.index(), 2.5);
  e.linear.add(x.index(), 1e16);
  const std::string head = "Expression { envidx: " + env.id().decimal() + ", offset: 1.0, ";
  EXPECT_EQ(e.debug_text(), head +
                                "linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: "
                                "1e16 }, OneVarTerm { idx: 1, bias: 2.5 }]) }, quadratic: None, "
                                "higher_order: None, num_vars: 2 }");
  // The -0.0 offset keeps its sign in the text. Pair (1, 0) prints under row 0 with neighbor 1,
  // list {2, 0, 1} prints sorted, and the NaN coefficient prints as NaN.
  Expression q(env, -0.0);
  q.quadratic.emplace().entry(1, 0) += 3.0;
  q.higher_order.emplace().entry(std::vector<std::uint32_t>{2, 0, 1}) += kNaN;
  EXPECT_EQ(q.debug_text(),
            "Expression { envidx: " + env.id().decimal() +
                ", offset: -0.0, linear: Linear { biases: Neighborhood([]) }, quadratic: "
                "Some(Quadratic { adj: [TwoVarTerm { idx: 0, neighborhood: "
                "Neighborhood([OneVarTerm { idx: 1, bias: 3.0 }]) }] }), higher_order: "
                "Some(HigherOrder { entries: {[0, 1, 2]: NaN} }), num_vars: 3 }");
}

// clone must add exactly one use of the shared environment, so the copy shares it, and must keep
// y's stored zero, as linear_of shows.
TEST_F(ExpressionQueries, CloneSharesEnvironmentAndKeepsStoredZeros) {
  Expression e = linear_expr({{x, 1.0}});
  e.linear.add(y.index(), 1.0);
  e.linear.add(y.index(), -1.0);
  // The use count is read just before cloning, so the expected rise is exactly the one use the
  // clone adds.
  const long uses = env.use_count();
  const Expression c = e.clone();
  EXPECT_EQ(env.use_count(), uses + 1);
  EXPECT_TRUE(c.eq(e));
  EXPECT_EQ(linear_of(c), linear_of(e));
}

}  // namespace
