// Substitution, derivative, separation and evaluation of expressions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/expression.hpp"
#include "core/expression_items.hpp"
#include "expression_test_util.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;
using ov::core::testing::add_var;
using ov::core::testing::terms;
using ov::ErrorKind;

// Compares the raw bytes of two doubles, so -0.0 and 0.0 differ and a result must match bit for
// bit, not just compare equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ExpressionEval : public ::testing::Test {
 protected:
  SharedEnvironment env;
  VarRef x = add_var(env, "x", Vtype::Binary);   // 0
  VarRef y = add_var(env, "y", Vtype::Binary);   // 1
  VarRef z = add_var(env, "z", Vtype::Binary);   // 2
  VarRef w = add_var(env, "w", Vtype::Integer);  // 3
  VarRef k = add_var(env, "k", Vtype::Integer);  // 4
  VarRef u = add_var(env, "u", Vtype::Integer);  // 5
  VarRef nx = x.not_().value();                  // 6

  // Offset and linear terms only; repeated variables accumulate through linear.add.
  Expression lin(std::initializer_list<std::pair<VarRef, double>> ts, double offset = 0.0) {
    Expression e(env, offset);
    for (const auto& [v, c] : ts) e.linear.add(v.index(), c);
    return e;
  }
  // Takes the expression by value and creates the quadratic part on first use, so calls can be
  // nested to add several pairs.
  static Expression with_quadratic(Expression e, std::uint32_t a, std::uint32_t b, double c) {
    if (!e.quadratic) e.quadratic.emplace();
    e.quadratic->entry(a, b) += c;
    return e;
  }
  // Same as with_quadratic, but for one higher-order index list.
  static Expression with_higher(Expression e, std::vector<std::uint32_t> l, double c) {
    if (!e.higher_order) e.higher_order.emplace();
    e.higher_order->entry(l) += c;
    return e;
  }
};

TEST_F(ExpressionEval, Substitute) {
  struct Case {
    const char* what;
    Expression e;
    VarRef target;
    Expression replacement;
    std::string want;
  };
  // Each expected string lists the result's items in walk order, with [] for the constant. Square:
  // w^2 with w := w + 1 gives w^2 + 2w + 1. Higher order: 1 + 2wku with k := w + 2 gives 4wu +
  // 2w^2u + 1, where w^2 stays because w is an integer. Twin in a product: 2(1 - x)wk with x := y
  // + 1 gives -2ywk.
  const Case cases[] = {
      // 3xy + x with x := y: y*y reduces to y.
      {"binary reduces", with_quadratic(lin({{x, 1.0}}), 0, 1, 3.0), x, lin({{y, 1.0}}), "4*[1]"},
      // w^2 with w := w + 1.
      {"square", with_quadratic(Expression(env), 3, 3, 1.0), w, lin({{w, 1.0}}, 1.0),
       "2*[3] 1*[3,3] 1*[]"},
      {"absent target drops zeros", lin({{y, 2.0}, {z, 0.0}}, 1.0), x, lin({{w, 5.0}}),
       "2*[1] 1*[]"},
      {"higher order", with_higher(lin({}, 1.0), {3, 4, 5}, 2.0), k, lin({{w, 1.0}}, 2.0),
       "4*[3,5] 2*[3,3,5] 1*[]"},
      {"higher order without target", with_higher(Expression(env), {3, 4, 5}, 2.0), x,
       lin({{w, 1.0}}), "2*[3,4,5]"},
      // Absent offsets add nothing, even against infinite coefficients.
      {"infinite higher-order coefficient", with_higher(Expression(env), {3, 4, 5}, kInf), k,
       lin({{u, 1.0}}), "inf*[3,5,5]"},
      {"square by an infinite replacement", with_quadratic(Expression(env), 3, 3, 1.0), w,
       lin({{k, kInf}}), "inf*[4,4]"},
      // A binary's twin ~x stands for 1 - x: it becomes 1 - the replacement
      // in the same step. 3 ~x + 5 x with x := y is 2 y + 3.
      {"twin of the target", lin({{nx, 3.0}, {x, 5.0}}), x, lin({{y, 1.0}}), "2*[1] 3*[]"},
      {"twin in a pair", with_quadratic(Expression(env), 6, 3, 2.0), x, lin({{w, 1.0}}),
       "2*[3] -2*[3,3]"},
      {"target times its twin", with_quadratic(Expression(env), 0, 6, 1.0), x, lin({{w, 1.0}}),
       "1*[3] -1*[3,3]"},
      {"twin in a product", with_higher(Expression(env), {6, 3, 4}, 2.0), x, lin({{y, 1.0}}, 1.0),
       "-2*[1,3,4]"},
      // Replacing the twin itself leaves its binary alone.
      {"twin as the target", lin({{nx, 3.0}, {x, 5.0}}), nx, lin({{x, -1.0}}, 1.0),
       "2*[0] 3*[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = c.e.substitute(c.target, c.replacement);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(terms(*got), c.want);
  }

  SharedEnvironment other;
  const VarRef foreign = add_var(other, "f", Vtype::Binary);
  const Expression e = lin({{x, 1.0}});
  // The replacement comes from another environment while index 99 does not exist, and the
  // environment error is what comes back.
  EXPECT_EQ(e.substitute(VarRef(env, 99), Expression(other)).error().kind(),
            ErrorKind::DifferentEnvironments);
  EXPECT_EQ(e.substitute(foreign, Expression(env)).error().kind(),
            ErrorKind::DifferentEnvironments);
  // With the environment correct, the missing index is reported by number.
  EXPECT_EQ(e.substitute(VarRef(env, 99), Expression(env)).error().display(),
            "variable does not exist: 99");
}

// Substituting and then evaluating equals evaluating with the target's value
// set to the replacement's value.
TEST_F(ExpressionEval, SubstituteAgreesWithValues) {
  // The fixed seed makes the 300 random rounds the same on every run.
  std::mt19937 rng(5);
  const std::vector<VarRef> pool = {x, y, z, w, k, u};
  // Each random expression has an offset in -2..2 plus 1 to max_terms products, each a constant in
  // -3..3 times up to four variables from the pool joined with mul_var.
  auto random_expr = [&](int max_terms) {
    Expression e(env, static_cast<double>(static_cast<int>(rng() % 5) - 2));
    for (int n = 1 + static_cast<int>(rng() % max_terms); n > 0; --n) {
      Expression term(env, static_cast<double>(static_cast<int>(rng() % 7) - 3));
      for (int f = static_cast<int>(rng() % 5); f > 0; --f) {
        EXPECT_TRUE(term.mul_var(pool[rng() % pool.size()]).ok());
      }
      EXPECT_TRUE(e.add_assign(term).ok());
    }
    return e;
  };
  for (int round = 0; round < 300; ++round) {
    const Expression e = random_expr(6);
    const Expression r = random_expr(3);
    const VarRef& target = pool[3 + rng() % 3];  // an integer variable takes any value
    const Expression sub = e.substitute(target, r).value();
    for (int n = 0; n < 4; ++n) {
      std::vector<double> v(6);
      // Binary variables get 0 or 1 and integers get -2..2. All coefficients are integers too, so
      // both sides are exact integers and ASSERT_EQ on doubles is sound.
      for (int i = 0; i < 3; ++i) v[i] = static_cast<double>(rng() % 2);
      for (int i = 3; i < 6; ++i) v[i] = static_cast<double>(static_cast<int>(rng() % 5) - 2);
      const double rv = r.evaluate(v);
      std::vector<double> moved = v;
      moved[target.index()] = rv;
      ASSERT_EQ(sub.evaluate(v), e.evaluate(moved)) << e.debug_text() << r.debug_text();
    }
  }
}

TEST_F(ExpressionEval, Derivative) {
  // Named indices of w, k and u in the fixture's environment.
  const std::uint32_t W = 3, K = 4, U = 5;
  // 5k^2 + 3ku + 2k + 7 by k: the true partial derivative 10k + 3u + 2.
  Expression e = with_quadratic(with_quadratic(lin({{k, 2.0}}, 7.0), K, K, 5.0), K, U, 3.0);
  EXPECT_EQ(terms(e.derivative(K)), "10*[4] 3*[5] 2*[]");
  // Differentiating by w, which the expression never mentions, gives an empty result with no
  // quadratic or higher-order part created.
  const Expression none = e.derivative(W);
  EXPECT_EQ(terms(none), "");
  EXPECT_FALSE(none.quadratic);
  EXPECT_FALSE(none.higher_order);

  struct Case {
    const char* what;
    std::vector<std::uint32_t> list;
    std::uint32_t by;
    std::string want;
  };
  // Each list gets coefficient 4. The power rule shows in the results: k^2u gives 8ku, k^3 gives
  // 12k^2, and k^4u gives 16k^3u.
  const Case cases[] = {
      {"three factors", {W, K, U}, K, "4*[3,5]"},
      {"four factors", {0, W, K, U}, 0, "4*[3,4,5]"},
      {"square factor", {K, K, U}, K, "8*[4,5]"},
      {"cube", {K, K, K}, K, "12*[4,4]"},
      {"fourth power", {K, K, K, K, U}, K, "16*[4,4,4,5]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(terms(with_higher(Expression(env), c.list, 4.0).derivative(c.by)), c.want);
  }
  std::vector<std::uint32_t> around;
  // The neighbors of k are k itself, through the k*k pair, and u.
  const std::vector<VarRef> neighbors = e.neighborhood(K).value();
  for (const VarRef& v : neighbors) around.push_back(v.index());
  EXPECT_EQ(around, (std::vector<std::uint32_t>{K, U}));
}

TEST_F(ExpressionEval, Separate) {
  // 2x + 3y + xz + 5 by [x].
  const Expression e = with_quadratic(lin({{x, 2.0}, {y, 3.0}, {z, 0.0}}, 5.0), 0, 2, 1.0);
  const std::vector<VarRef> by_x = {x};
  // Terms that contain x, linear or in a pair, go to the first result; the rest, including the
  // offset, go to the second. Since the only pair moved, the rest has no quadratic part.
  auto [with, rest] = e.separate(by_x).value();
  EXPECT_EQ(terms(with), "2*[0] 1*[0,2]");
  EXPECT_EQ(terms(rest), "3*[1] 5*[]");
  EXPECT_FALSE(rest.quadratic);

  // Separating by an empty list moves nothing, so the first result is empty with offset 0.0.
  auto [nothing, all] = e.separate({}).value();
  EXPECT_EQ(terms(nothing), "");
  EXPECT_EQ(nothing.offset, 0.0);
  EXPECT_EQ(terms(all), "2*[0] 3*[1] 1*[0,2] 5*[]");
  // Only x and y are carried over; the zero z entry does not come with them.
  EXPECT_EQ(all.linear.size(), 2u);  // the zero term stayed behind

  SharedEnvironment other;
  const VarRef foreign = add_var(other, "f", Vtype::Binary);
  const VarRef missing(env, 77);
  // Whichever order the foreign and missing variables come in, the environment error is reported,
  // so the whole list is checked for environment before existence.
  for (const auto& list : {std::vector<VarRef>{foreign, missing}, std::vector<VarRef>{missing, foreign}}) {
    EXPECT_EQ(e.separate(list).error().kind(), ErrorKind::DifferentEnvironments);
  }
  const std::vector<VarRef> missing_only = {x, missing};
  EXPECT_EQ(e.separate(missing_only).error().display(), "variable does not exist: 77");
}

TEST_F(ExpressionEval, EvaluateSumsInTermOrder) {
  EXPECT_EQ(Expression(env, 2.5).evaluate({}), 2.5);
  // Each addition rounds on its own: (1e16 + 1) + 1 is 1e16.
  const Expression sum = lin({{x, 1.0}, {y, 1.0}}, 1e16);
  // Terms are added to the offset one at a time. Summing the terms first would give exactly 1e16 +
  // 2, which a double can hold.
  EXPECT_EQ(sum.evaluate(std::vector<double>{1.0, 1.0}), 1e16);
  // c*(a*b), not (c*a)*b; the higher-order product runs from c in list order.
  const double c = 0.1, a = 0.7, b = 0.3;
  // Confirms that these values round differently under the two orders, so the checks below can
  // tell them apart.
  ASSERT_NE(c * (a * b), (c * a) * b);
  const std::vector<double> v = {a, b, 0.3, 1.1};
  EXPECT_TRUE(same_bits(with_quadratic(Expression(env), 0, 1, c).evaluate(v), c * (a * b)));
  EXPECT_TRUE(same_bits(with_higher(Expression(env), {0, 1, 2, 3}, c).evaluate(v),
                        ((((c * a) * b) * 0.3) * 1.1)));
  // Zero terms read nothing, not even a NaN.
  Expression zeros = lin({{x, 1.0}, {z, 0.0}});
  zeros = with_higher(with_quadratic(std::move(zeros), 2, 3, 0.0), {2, 3, 4}, 0.0);
  // Indices 2, 3 and 4 hold NaN and infinity, yet the result is 2.0 from x alone, because
  // zero-coefficient terms are never read.
  EXPECT_EQ(zeros.evaluate(std::vector<double>{2.0, 0.0, kNaN, kInf, kNaN}), 2.0);
  // Missing values are a fault, never a read past the end.
  EXPECT_THROW((void)lin({{k, 1.0}}).evaluate(std::vector<double>{1.0, 2.0}), ov::Fault);
}

TEST_F(ExpressionEval, BatchIsBitIdenticalToSingle) {
  // Fixed seed; repeated random indices accumulate into the same entries, so parts mix single and
  // repeated variables.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> coef(-10.0, 10.0);
  const std::uint32_t n = 40;
  SharedEnvironment big;
  for (std::uint32_t i = 0; i < n; ++i) add_var(big, std::string("v").append(std::to_string(i)), Vtype::Real);
  Expression e(big, coef(rng));
  for (int t = 0; t < 200; ++t) e.linear.add(static_cast<std::uint32_t>(rng() % n), coef(rng));
  e.quadratic.emplace();
  for (int t = 0; t < 300; ++t) {
    e.quadratic->entry(static_cast<std::uint32_t>(rng() % n), static_cast<std::uint32_t>(rng() % n)) +=
        coef(rng);
  }
  e.higher_order.emplace();
  for (int t = 0; t < 50; ++t) {
    e.higher_order->entry(std::vector<std::uint32_t>{static_cast<std::uint32_t>(rng() % n),
                                                     static_cast<std::uint32_t>(rng() % n),
                                                     static_cast<std::uint32_t>(rng() % n)}) +=
        coef(rng);
  }
  // Sample counts include zero and one, and each count is checked bit for bit against single-row
  // evaluation.
  for (std::size_t samples : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{203}}) {
    SCOPED_TRACE(samples);
    // Column i holds the values of variable i for every sample; ptrs passes one pointer per
    // variable.
    std::vector<std::vector<double>> cols(n, std::vector<double>(samples));
    for (auto& col : cols) {
      for (double& v : col) v = coef(rng);
    }
    std::vector<const double*> ptrs;
    for (const auto& col : cols) ptrs.push_back(col.data());
    // The output starts at -1.0 in every slot, so a slot left unwritten would show up in the
    // comparison.
    std::vector<double> out(samples, -1.0);
    e.evaluate_columns(ptrs, samples, out);
    for (std::size_t j = 0; j < samples; ++j) {
      std::vector<double> row(n);
      for (std::uint32_t i = 0; i < n; ++i) row[i] = cols[i][j];
      ASSERT_TRUE(same_bits(out[j], e.evaluate(row))) << j;
    }
  }
  // A variable without a column is a fault.
  std::vector<double> col(3, 1.0);
  // Only n - 1 column pointers are given for n variables.
  std::vector<const double*> short_ptrs(n - 1, col.data());
  std::vector<double> out(3);
  EXPECT_THROW(e.evaluate_columns(short_ptrs, 3, out), ov::Fault);
}

}  // namespace
