// Expression arithmetic and the vtype product rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

class ProductRules : public ::testing::Test {
 protected:
  // Declared first because the VarRef members below are initialised in declaration order, and each
  // add_var call registers its variable in this environment.
  SharedEnvironment env;
  // The trailing numbers are the indices that the expected term strings refer to, such as "1*[0]"
  // for x. They follow from the order of the add_var calls, so reordering these members changes
  // every expectation below.
  VarRef x = add_var(env, "x", Vtype::Binary);       // 0
  VarRef y = add_var(env, "y", Vtype::Integer);      // 1
  VarRef s = add_var(env, "s", Vtype::Spin);         // 2
  VarRef t = add_var(env, "t", Vtype::Integer);      // 3
  VarRef r = add_var(env, "r", Vtype::Real);         // 4
  // The inverted twin of x is created after the five plain variables, and the expectations treat
  // it as index 5.
  VarRef nx = x.not_().value();                      // 5

  // These helpers let cases be built inline in aggregate initialisers. times and product record a
  // failed operation with EXPECT_TRUE and still return their operand. Both take it by value, so
  // the caller's expression is never changed.
  Expression mul(const VarRef& a, const VarRef& b) { return varref::mul(a, b).value(); }
  Expression times(Expression e, const VarRef& v) {
    EXPECT_TRUE(e.mul_var(v).ok());
    return e;
  }
  Expression product(Expression a, const Expression& b) {
    EXPECT_TRUE(a.mul_assign(b).ok());
    return a;
  }
  // With the default 1.0, a bare variable becomes a one-term linear expression with no offset,
  // which is the usual starting operand here.
  Expression mul_f64(const VarRef& v, double c = 1.0) { return varref::mul_f64(v, c).value(); }
};

// These cases show the vtype square rules: a binary variable squared is itself (x*x -> [0]). A
// spin variable squared is the constant 1. Integer and real variables keep the repeated index. x
// times ~x leaves no term at all. Powers follow the same rules: a binary variable at any power is
// itself, and a spin variable alternates by parity, so s^3 -> [2].
TEST_F(ProductRules, Squares) {
  struct Case {
    const char* what;
    Expression e;
    std::string want;
  };
  const Case cases[] = {
      {"binary", mul(x, x), "1*[0]"},
      {"inverted binary, pair rule", mul(nx, nx), "1*[5]"},
      {"spin", mul(s, s), "1*[]"},
      {"integer", mul(y, y), "1*[1,1]"},
      {"real", mul(r, r), "1*[4,4]"},
      {"twins", mul(x, nx), ""},
      {"twins other order", mul(nx, x), ""},
      {"binary power", varref::pow(x, 5).value(), "1*[0]"},
      {"inverted binary power", varref::pow(nx, 3).value(), "1*[5]"},
      {"spin squared", varref::pow(s, 2).value(), "1*[]"},
      {"spin cubed", varref::pow(s, 3).value(), "1*[2]"},
      {"integer cubed", varref::pow(y, 3).value(), "1*[1,1,1]"},
      {"power 0", varref::pow(y, 0).value(), "1*[]"},
  };
  // All cases share one EXPECT_EQ, so SCOPED_TRACE names the failing case in the report.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(terms(c.e), c.want);
  }
  // The twin product cancels completely: the offset stays 0.0, and no quadratic part is even
  // created, not just an empty one.
  const Expression zero = mul(x, nx);
  EXPECT_EQ(zero.offset, 0.0);
  EXPECT_FALSE(zero.quadratic);
}

// The list rule applies when a variable joins a longer product. ~x meeting ~x, or x meeting x,
// keeps one factor. ~x meeting x zeroes the whole product. s meeting s cancels both, so (s*t)*s ->
// t. Integer factors accumulate, as in (y*t)*y -> [1,1,3].
TEST_F(ProductRules, ListRuleInLongerProducts) {
  struct Case {
    const char* what;
    Expression e;
    std::string want;
  };
  const Case cases[] = {
      {"(x*y)*~x", times(mul(x, y), nx), ""},
      {"(~x*y)*~x", times(mul(nx, y), nx), "1*[1,5]"},
      {"~x*(y*~x)", product(mul_f64(nx), mul(y, nx)), "1*[1,5]"},
      {"(~x*y)*(~x*y)", product(mul(nx, y), mul(nx, y)), "1*[1,1,5]"},
      {"(~x*r)*(~x*r)", product(mul(nx, r), mul(nx, r)), "1*[4,4,5]"},
      {"(~x*y*t)*~x", times(times(mul(nx, y), t), nx), "1*[1,3,5]"},
      {"(~x*y*t)*(~x*t)", product(times(mul(nx, y), t), mul(nx, t)), "1*[1,3,3,5]"},
      {"(x*y)*x", times(mul(x, y), x), "1*[0,1]"},
      {"(s*t)*s", times(mul(s, t), s), "1*[3]"},
      {"(y*t)*y", times(mul(y, t), y), "1*[1,1,3]"},
      {"(y*y)*y", times(mul(y, y), y), "1*[1,1,1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(terms(c.e), c.want);
  }
  // spin is 3 + 2s. Times s this gives 3s + 2s^2 = 3s + 2, so the linear term turns into a
  // constant. The string lists the constant last.
  Expression spin(env, 3.0);
  spin.linear.add(s.index(), 2.0);
  ASSERT_TRUE(spin.mul_var(s).ok());
  EXPECT_EQ(terms(spin), "3*[2] 2*[]");
}

TEST_F(ProductRules, ScalingKeepsZerosAndParts) {
  // This builds one expression with every part present, including a stored zero, to see what
  // scaling keeps.
  Expression e(env, 2.0);
  e.linear.add(x.index(), 1.0);
  e.linear.add(y.index(), 1.0);
  // Adding -1 after 1 leaves y stored with 0.0 instead of removing it. The NaN check below relies
  // on that entry still being there.
  e.linear.add(y.index(), -1.0);  // stored zero
  e.quadratic.emplace().entry(1, 3) += 2.0;
  e.higher_order.emplace().entry(std::vector<std::uint32_t>{1, 3, 4}) += 3.0;

  // Scaling by 0.0 empties the linear part. An existing quadratic or higher-order part stays
  // present with no entries. An expression that had no quadratic part does not gain one.
  const Expression by_zero = e.scaled(0.0);
  EXPECT_EQ(by_zero.offset, 0.0);
  EXPECT_TRUE(by_zero.linear.empty());
  ASSERT_TRUE(by_zero.quadratic && by_zero.higher_order);
  EXPECT_TRUE(by_zero.quadratic->rows().empty());
  EXPECT_TRUE(by_zero.higher_order->empty());
  EXPECT_FALSE(Expression(env).scaled(0.0).quadratic);

  // A NaN factor turns each nonzero coefficient into NaN. The stored zero for y stays exactly 0.0,
  // as the expectation on y shows.
  const Expression by_nan = e.scaled(kNaN);
  EXPECT_TRUE(std::isnan(by_nan.offset));
  EXPECT_TRUE(std::isnan(by_nan.linear.get(x.index())));
  EXPECT_EQ(by_nan.linear.get(y.index()), 0.0);  // the stored zero stays 0.0
  EXPECT_TRUE(std::isnan(by_nan.quadratic->get(1, 3)));

  // A zero offset is no constant term: it stays zero under an infinite or
  // NaN factor, with the sign a finite factor of that sign would give, in
  // each of the three ways of scaling.
  struct Case {
    // One offset, the factor applied to it, and the expected offset. A NaN want means any NaN
    // passes.
    double offset, factor, want;
  };
  // For a zero offset the sign is the product of the signs, so -0.0 times -kInf gives +0.0, and
  // 0.0 times -kNaN gives -0.0. Nonzero offsets follow plain IEEE products: 2 times inf is inf,
  // inf times 0 is NaN, and -2 times 0 is -0.0.
  const Case cases[] = {
      {0.0, kInf, 0.0},   {-0.0, kInf, -0.0},  {0.0, -kInf, -0.0},  {-0.0, -kInf, 0.0},
      {0.0, kNaN, 0.0},   {-0.0, kNaN, -0.0},  {0.0, -kNaN, -0.0},  {-0.0, -kNaN, 0.0},
      {2.0, kInf, kInf},  {2.0, kNaN, kNaN},   {kInf, 0.0, kNaN},   {-2.0, 0.0, -0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " times " + std::to_string(c.factor));
    // This one is built before the loop because mul_assign_f64 changes it in place. The other two
    // paths return fresh expressions inside the initializer list.
    Expression in_place(env, c.offset);
    in_place.mul_assign_f64(c.factor);
    // scaled, mul_f64 and mul_assign_f64 must agree on every case.
    for (double got : {Expression(env, c.offset).scaled(c.factor).offset,
                       Expression(env, c.offset).mul_f64(c.factor).offset, in_place.offset}) {
      // NaN never compares equal, so a NaN expectation is checked with isnan instead of EXPECT_EQ.
      if (std::isnan(c.want)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        EXPECT_EQ(got, c.want);
        // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign bit is compared separately.
        EXPECT_EQ(std::signbit(got), std::signbit(c.want));
      }
    }
  }
}

// c * x is x's expression scaled by c, down to the offset's sign and
// whether a term is stored.
TEST_F(ProductRules, VariableTimesNumberIsScaling) {
  // plain is r with coefficient 1.0 and no offset. Comparing debug_text catches differences in
  // offset sign and in stored terms. For example, c = 0.0 must give an empty linear part, since
  // scaled(0.0) drops linear entries.
  Expression plain(env);
  plain.linear.add(r.index(), 1.0);
  for (double c : {2.5, -3.0, 0.0, -0.0, kInf, -kInf, kNaN}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(varref::mul_f64(r, c).value().debug_text(), plain.scaled(c).debug_text());
  }
}

// An offset of 0.0 is an absent constant term: in a product it contributes
// nothing, even against an infinite or NaN coefficient or offset.
TEST_F(ProductRules, ZeroOffsetContributesNothingToProducts) {
  auto product = [](Expression a, const Expression& b) {
    EXPECT_TRUE(a.mul_assign(b).ok());
    return a;
  };
  // inf_y is inf*y with a zero offset. inf_ytr holds a single higher-order term inf*y*t*r.
  // Multiplied naively, their 0.0 offsets would meet the infinite coefficients as 0*inf = NaN.
  const Expression inf_y = varref::mul_f64(y, kInf).value();
  Expression inf_ytr(env);
  inf_ytr.higher_order.emplace().entry(std::vector<std::uint32_t>{1, 3, 4}) = kInf;
  struct Case {
    const char* what;
    Expression e;
    std::string want;
  };
  // The expected strings contain no constant term. Multiplying two zero-offset-bearing operands,
  // or the constant inf by the empty expression, leaves nothing instead of a NaN constant.
  const Case cases[] = {
      {"variable times constant", product(varref::mul_f64(r, 1.0).value(), Expression(env, kInf)),
       "inf*[4]"},
      {"constant times variable", product(Expression(env, kInf), varref::mul_f64(r, 1.0).value()),
       "inf*[4]"},
      {"linear terms", product(inf_y, varref::mul_f64(t, 1.0).value()), "inf*[1,3]"},
      {"other side", product(varref::mul_f64(t, 1.0).value(), inf_y), "inf*[1,3]"},
      {"higher-order terms", product(varref::mul_f64(y, 1.0).value(), inf_ytr), "inf*[1,1,3,4]"},
      {"both offsets", product(Expression(env, kInf), Expression(env)), ""},
      {"variable times NaN constant", product(varref::mul_f64(r, 1.0).value(), Expression(env, kNaN)),
       "nan*[4]"},
      {"NaN constant times variable", product(Expression(env, kNaN), varref::mul_f64(r, 1.0).value()),
       "nan*[4]"},
      {"NaN linear terms", product(varref::mul_f64(y, kNaN).value(), varref::mul_f64(t, 1.0).value()),
       "nan*[1,3]"},
      {"NaN other side", product(varref::mul_f64(t, 1.0).value(), varref::mul_f64(y, kNaN).value()),
       "nan*[1,3]"},
      {"NaN and zero offsets", product(Expression(env, kNaN), Expression(env)), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(terms(c.e), c.want);
  }
  // Multiplying by a constant expression is scaling by its value, NaN
  // included.
  const Expression e = varref::mul_f64(r, 1.0).value();
  // For each constant c, the product with a constant expression, in either order, must equal
  // scaled(c). For c = 0.0 that means the r term disappears, as scaled(0.0) does.
  for (double c : {kInf, -kInf, kNaN, 2.0, 0.0}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(terms(product(e, Expression(env, c))), terms(e.scaled(c)));
    EXPECT_EQ(terms(product(Expression(env, c), e)), terms(e.scaled(c)));
  }
}

// A variable times its inverted twin is an exact 0.0 in every part of a
// product, whichever factor brings the coefficient and whatever it is: an
// infinite or NaN coefficient must not turn the twin's 0.0 into NaN, in
// either order of the factors.
TEST_F(ProductRules, TwinProductIsZeroWhateverTheCoefficient) {
  // offset + k * (the product of `factors`), as one term of its part.
  auto term = [&](double offset, double k, std::vector<std::uint32_t> factors) {
    // This builds one term in the part that its factor count selects: one index goes to linear,
    // two to quadratic, and three or more to higher-order.
    Expression e(env, offset);
    switch (factors.size()) {
      case 1: e.linear.add(factors[0], k); break;
      case 2: e.quadratic.emplace().entry(factors[0], factors[1]) = k; break;
      default: e.higher_order.emplace().entry(std::move(factors)) = k; break;
    }
    return e;
  };
  // Works on a clone so both operands can stay const. The sides array below is const.
  auto product = [](const Expression& a, const Expression& b) {
    Expression out = a.clone();
    EXPECT_TRUE(out.mul_assign(b).ok());
    return out;
  };
  struct Case {
    const char* what;
    std::uint32_t linear;
    std::vector<std::uint32_t> twin_term;
  };
  const std::uint32_t ix = x.index(), iy = y.index(), it = t.index(), inx = nx.index();
  // Each case pairs a linear variable with a term holding its twin. The cases cover the three part
  // kinds and which side carries the inverted variable.
  const Case cases[] = {
      {"linear x linear", ix, {inx}},
      {"linear x linear, inverted first", inx, {ix}},
      {"linear x quadratic", ix, {inx, iy}},
      {"linear x quadratic, inverted first", inx, {iy, ix}},
      {"linear x higher-order", ix, {iy, it, inx}},
      {"linear x higher-order, inverted first", inx, {ix, iy, it}},
  };
  for (const Case& c : cases) {
    // For example, with k = inf, (1 + inf*x)*~x expands to ~x + inf*(x*~x). The twin product must
    // add an exact 0.0, not inf*0 = NaN, so the result equals ~x alone.
    for (double k : {kInf, -kInf, kNaN, 2.5, -3.0}) {
      SCOPED_TRACE(std::string(c.what) + ", k = " + std::to_string(k));
      // (1 + k v) * T = T and (1 + v) * k T = k T: the twin products add
      // an exact 0.0 to the offset.
      const Expression sides[][2] = {
          {term(1.0, k, {c.linear}), term(0.0, 1.0, c.twin_term)},
          {term(1.0, 1.0, {c.linear}), term(0.0, k, c.twin_term)},
      };
      for (const auto& [with_linear, twin] : sides) {
        // Both orders of the factors are checked, since mul_assign may take different paths
        // depending on which side has which part.
        for (const Expression& p : {product(with_linear, twin), product(twin, with_linear)}) {
          EXPECT_EQ(terms(p), terms(twin));
          EXPECT_EQ(p.offset, 0.0);
          // The offset must be +0.0 even when k is negative, so the sign bit is checked as well.
          EXPECT_FALSE(std::signbit(p.offset));
        }
      }
    }
  }
}

TEST_F(ProductRules, NegationAndDifferences) {
  // x - x keeps x in the linear part with a stored 0.0 coefficient instead of dropping it.
  Expression same = varref::sub(x, x).value();
  ASSERT_EQ(same.linear.size(), 1u);  // stored 0.0
  EXPECT_EQ(same.linear.get(x.index()), 0.0);
  // Negation drops zero linear entries. It negates the 0.0 offset to -0.0.
  Expression negated = same.clone().neg();
  EXPECT_TRUE(negated.linear.empty());
  EXPECT_TRUE(std::signbit(negated.offset));

  Expression e(env, 1.0);
  // This mixes zero and nonzero terms to show that negation treats the parts differently. Zero
  // quadratic pairs are removed, while zero higher-order entries are kept.
  e.quadratic.emplace().entry(1, 3) += 0.0;
  e.quadratic->entry(1, 4) += 2.0;
  e.higher_order.emplace().entry(std::vector<std::uint32_t>{1, 3, 4}) += 0.0;
  const Expression n = e.clone().neg();
  ASSERT_EQ(n.quadratic->rows().size(), 1u);
  EXPECT_EQ(n.quadratic->rows()[0].neighborhood.size(), 1u);  // the zero pair is gone
  EXPECT_EQ(n.quadratic->get(1, 4), -2.0);
  EXPECT_EQ(n.higher_order->size(), 1u);  // higher-order zeros stay

  // y - 2x. Terms print in index order with the constant last.
  Expression minus = varref::sub_expression(y, varref::mul_f64(x, 2.0).value()).value();
  EXPECT_EQ(terms(minus), "-2*[0] 1*[1]");
  EXPECT_EQ(terms(Expression(env, 5.0).sub(varref::mul_f64(y, 2.0).value()).value()),
            "-2*[1] 5*[]");
}

TEST_F(ProductRules, AddAssignCopiesWholePartsAndHandlesSelf) {
  Expression other(env);
  // other holds a quadratic part whose row has a stored zero pair and a nonzero pair.
  other.quadratic.emplace().entry(1, 3) += 0.0;
  other.quadratic->entry(1, 4) += 2.0;
  Expression e(env, 1.0);
  ASSERT_TRUE(e.add_assign(other).ok());
  ASSERT_TRUE(e.quadratic);
  // e had no quadratic part, so add_assign copies other's part whole, stored zero entry included,
  // giving two neighbours in the row.
  EXPECT_EQ(e.quadratic->rows()[0].neighborhood.size(), 2u);  // zero entry copied

  Expression big(env, 1.0);
  big.linear.add(y.index(), 3.0);
  big.linear.add(t.index(), -1.0);
  big.higher_order.emplace().entry(std::vector<std::uint32_t>{1, 3, 4}) += 2.0;
  // Adding an expression to itself must double every term. 1 + 3y - t + 2ytr becomes 2 + 6y - 2t +
  // 4ytr, so the operand must not be read while it is being changed.
  ASSERT_TRUE(big.add_assign(big).ok());
  EXPECT_EQ(terms(big), "6*[1] -2*[3] 4*[1,3,4] 2*[]");
}

TEST_F(ProductRules, AddProductsZeroRules) {
  Expression e(env);
  // Zero-coefficient quadratic and higher-order terms do not create a part that is absent.
  e.add_products({ProductTerm::quadratic(1, 3, 0.0), ProductTerm::higher_order({1, 3, 4}, 0.0)});
  EXPECT_FALSE(e.quadratic);
  EXPECT_FALSE(e.higher_order);
  // Once the higher-order part exists, a zero term is stored in it. {4,3,1} is stored under the
  // sorted key {1,3,4}, and quadratic(4,1) is read back as (1,4). The zero linear and zero
  // constant terms add nothing to the linear part.
  e.add_products({ProductTerm::higher_order({4, 3, 1}, 2.0),
                  ProductTerm::higher_order({1, 1, 4}, 0.0), ProductTerm::constant(0.0),
                  ProductTerm::linear(1, 0.0), ProductTerm::quadratic(4, 1, 1.5)});
  EXPECT_EQ(e.higher_order->size(), 2u);  // the zero entry was added
  EXPECT_EQ(e.higher_order->get(std::vector<std::uint32_t>{1, 3, 4}), 2.0);
  EXPECT_TRUE(e.linear.empty());
  EXPECT_EQ(e.quadratic->get(1, 4), 1.5);
}

TEST_F(ProductRules, PowAssign) {
  // e is 2 + y*t.
  Expression e = mul(y, t);
  e.offset = 2.0;
  Expression zero = e.clone();
  // Power 0 gives the constant 1 and removes the quadratic part entirely.
  ASSERT_TRUE(zero.pow_assign(0).ok());
  EXPECT_EQ(zero.offset, 1.0);
  EXPECT_FALSE(zero.quadratic);
  EXPECT_TRUE(zero.linear.empty());
  Expression one = e.clone();
  ASSERT_TRUE(one.pow_assign(1).ok());
  // Power 1 leaves the expression equal to the original.
  EXPECT_TRUE(one.eq(e));
  Expression sq = varref::mul_f64(s, 1.0).value();
  sq.offset = 1.0;
  ASSERT_TRUE(sq.pow_assign(2).ok());  // (s + 1)^2 = 2s + 2
  EXPECT_EQ(terms(sq), "2*[2] 2*[]");
}

// Powers take their shortcuts (from the vtype for a variable, from a
// repeating power for an expression) without changing any result: each must
// equal repeated multiplication, for exponents small enough to multiply out.
TEST_F(ProductRules, PowersEqualRepeatedProducts) {
  // The check compares term strings, linear sizes and which parts exist. A power shortcut that
  // left an empty part or a stored zero where multiplication would not is therefore caught.
  auto same = [](const Expression& a, const Expression& b) {
    return terms(a) == terms(b) && a.linear.size() == b.linear.size() &&
           a.quadratic.has_value() == b.quadratic.has_value() &&
           a.higher_order.has_value() == b.higher_order.has_value();
  };
  for (const VarRef& v : {x, nx, s, y, r}) {
    // repeated starts as v and is multiplied by v after each check, so at step n it holds v^n
    // built by plain products.
    Expression repeated = varref::mul_f64(v, 1.0).value();
    for (std::uint64_t n = 1; n <= 6; ++n) {
      SCOPED_TRACE(std::to_string(v.index()) + "^" + std::to_string(n));
      EXPECT_TRUE(same(varref::pow(v, n).value(), repeated));
      ASSERT_TRUE(repeated.mul_var(v).ok());
    }
  }
  Expression spin_plus_one = varref::mul_f64(s, 1.0).value();
  spin_plus_one.offset = 1.0;
  // The bases cover a growing binary coefficient (2x), spin parity (s, 3s, s+1) and a real-valued
  // expansion (y - t) whose terms multiply out.
  const Expression bases[] = {varref::mul_f64(x, 1.0).value(), varref::mul_f64(s, 1.0).value(),
                              varref::mul_f64(s, 3.0).value(), varref::mul_f64(x, 2.0).value(),
                              spin_plus_one, varref::sub(y, t).value()};
  for (const Expression& base : bases) {
    Expression repeated = base.clone();
    for (std::uint64_t n = 1; n <= 7; ++n) {
      SCOPED_TRACE(terms(base) + " ^ " + std::to_string(n));
      Expression e = base.clone();
      ASSERT_TRUE(e.pow_assign(n).ok());
      EXPECT_TRUE(same(e, repeated));
      // Multiplying after the comparison keeps repeated equal to base^n for the next n.
      ASSERT_TRUE(repeated.mul_assign(base).ok());
    }
  }
}

// Exponents far too large to multiply out: variables by their vtype,
// expressions once their powers repeat.
TEST_F(ProductRules, HugePowers) {
  // kMax is odd and kMax - 1 is even, which the spin parity cases rely on.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // kEven = 2^40 is far too many factors to multiply one at a time.
  constexpr std::uint64_t kEven = std::uint64_t{1} << 40;
  auto power = [](Expression e, std::uint64_t n) {
    EXPECT_TRUE(e.pow_assign(n).ok());
    return e;
  };
  struct Case {
    const char* what;
    Expression e;
    std::string want;
  };
  // (2x)^n is 2^n x, since x is binary, and its coefficient overflows to inf. (3s)^n alternates
  // between a constant and s by parity, with a coefficient that becomes inf. The integer case uses
  // only 5 because an integer variable keeps one index per factor.
  const Case cases[] = {
      {"binary", varref::pow(x, kMax).value(), "1*[0]"},
      {"inverted binary", varref::pow(nx, kMax).value(), "1*[5]"},
      {"spin, odd", varref::pow(s, kMax).value(), "1*[2]"},
      {"spin, even", varref::pow(s, kMax - 1).value(), "1*[]"},
      {"integer", varref::pow(y, 5).value(), "1*[1,1,1,1,1]"},
      {"2x settles at inf x", power(varref::mul_f64(x, 2.0).value(), kEven), "inf*[0]"},
      {"spin expression, even", power(varref::mul_f64(s, 1.0).value(), kEven), "1*[]"},
      {"spin expression, odd", power(varref::mul_f64(s, 1.0).value(), kEven + 1), "1*[2]"},
      {"3s alternates once infinite, even", power(varref::mul_f64(s, 3.0).value(), kEven),
       "inf*[]"},
      {"3s alternates once infinite, odd", power(varref::mul_f64(s, 3.0).value(), kEven + 1),
       "inf*[2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(terms(c.e), c.want);
  }
}

// The distinct terms a product can hold, counted without building it: terms
// of degree up to the sum of the degrees, binary and spin variables at most
// once in a term.
TEST(ProductSize, DistinctTermsOfAProduct) {
  SharedEnvironment env;
  // Adds n fresh variables of one vtype, each with coefficient 1. Every call registers new
  // variables in env.
  auto sum = [&](const char* prefix, int n, Vtype vtype) {
    Expression e(env);
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(e.add_assign_var(add_var(env, prefix + std::to_string(i), vtype)).ok());
    }
    return e;
  };
  auto times = [](const Expression& a, const Expression& b) {
    Expression out = a.clone();
    EXPECT_TRUE(out.mul_assign(b).ok());
    return out;
  };
  const Expression binaries = sum("b", 300, Vtype::Binary);
  const Expression reals = sum("r", 20, Vtype::Real);
  // reals4 is the fourth power of the 20-real sum, so the products below reach degree 8 and 9.
  const Expression reals4 = times(times(reals, reals), times(reals, reals));
  Expression mixed = sum("m", 2, Vtype::Binary);  // m0 + m1 + n0
  EXPECT_TRUE(mixed.add_assign(sum("n", 1, Vtype::Real)).ok());
  const VarRef x = add_var(env, "x", Vtype::Binary);
  Expression twins(env);
  EXPECT_TRUE(twins.add_assign_var(x).ok());
  EXPECT_TRUE(twins.add_assign_var(x.not_().value()).ok());
  const Expression spins = sum("s", 3, Vtype::Spin);
  // This variable is removed from the environment after use, so the count must treat its index as
  // one that may repeat.
  const VarRef gone = add_var(env, "gone", Vtype::Binary);
  Expression deleted(env);
  EXPECT_TRUE(deleted.add_assign_var(gone).ok());
  ASSERT_TRUE(env.remove_variable(gone.index()));
  constexpr double kNoCap = 1e300;
  struct Case {
    const char* what;
    Expression a, b;
    double cap, want;
  };
  // The real counts are the monomials of degree up to d in 20 variables, C(20 + d, d). For
  // example, degree 2 gives C(22, 2) = 231.
  const Case cases[] = {
      // 1 + 300 + C(300, 2) + C(300, 3): e * e * e on 300 binaries.
      {"binaries cubed", times(binaries, binaries), binaries, kNoCap, 4500251},
      {"reals squared", reals, reals, kNoCap, 231},                // C(22, 2)
      {"reals to the 8th", reals4, reals4, kNoCap, 3108105},       // C(28, 8)
      {"reals to the 9th", times(reals4, reals), reals4, kNoCap, 10015005},  // C(29, 9)
      {"capped", times(reals4, reals), reals4, 1000, 1000},
      // m0, m1 at most once, n0 up to the degree 2: 3 + 2 * 2 + 1.
      {"mixed", mixed, mixed, kNoCap, 8},
      // x and its inverted twin each at most once: 1, x, ~x, x ~x.
      {"inverted twin at most once", twins, twins, kNoCap, 4},
      {"spins", spins, spins, kNoCap, 7},  // 1 + 3 + 3
      {"deleted counts as repeating", deleted, deleted, kNoCap, 3},
      {"constants", Expression(env, 2.0), Expression(env, 3.0), kNoCap, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count is a double, so it is compared with a tolerance relative to the expected size.
    EXPECT_NEAR(Expression::distinct_product_terms(c.a, c.b, c.cap), c.want, c.want * 1e-12);
  }
}

// When several checks fail, a different environment is reported before a variable that does not
// exist. Among unknown variables, the first operand's index is reported: 42 before 43.
TEST_F(ProductRules, CheckOrder) {
  SharedEnvironment other;
  const VarRef foreign = add_var(other, "f", Vtype::Binary);
  const VarRef foreign_missing(other, 99);
  const VarRef missing(env, 42);
  const VarRef missing2(env, 43);
  const Expression e = varref::mul_f64(x, 1.0).value();

  // Success maps to -1, which matches no error number, so an unexpected success fails the
  // comparison.
  auto kind = [](const auto& result) { return result.ok() ? -1 : result.error().number(); };
  auto text = [](const auto& result) { return result.error().display(); };
  const int diff = static_cast<int>(ErrorKind::DifferentEnvironments);
  const int none = static_cast<int>(ErrorKind::VariableNotExisting);

  EXPECT_EQ(kind(e.add_var(foreign_missing)), diff);
  EXPECT_EQ(kind(e.sub_var(missing)), none);
  EXPECT_EQ(text(e.add_var(missing)), "variable does not exist: 42");
  EXPECT_EQ(kind(varref::mul(missing, foreign)), diff);
  EXPECT_EQ(text(varref::mul(missing, missing2)), "variable does not exist: 42");
  EXPECT_EQ(text(varref::sub(x, missing2)), "variable does not exist: 43");
  EXPECT_EQ(kind(varref::sub_expression(foreign_missing, e)), diff);
  // Even power 0, which needs no factor, still checks that the variable exists.
  EXPECT_EQ(kind(varref::pow(missing, 0)), none);
  EXPECT_EQ(kind(varref::neg(missing)), none);
  Expression m = e.clone();
  EXPECT_EQ(kind(m.mul_var(foreign_missing)), diff);
  EXPECT_EQ(kind(m.mul_var(missing)), none);
  EXPECT_EQ(kind(m.mul_assign(Expression(other))), diff);
  EXPECT_EQ(kind(m.add_assign(Expression(other))), diff);
  // None of the failed calls on m changed it.
  EXPECT_TRUE(m.eq(e));  // failures leave the operand unchanged
}

// The product machinery (the pair and list rules as product terms, the
// scaled parts, and the lists of the products of two parts) against ordinary
// multiplication of the same operands: binary, twin, spin, integer and real
// variables, repeated factors, zero, NaN and infinite coefficients.
TEST_F(ProductRules, ProductHelpersAgreeWithMultiplication) {
  // Builds an expression from product terms added to an offset and renders it. Each helper result
  // is compared against ordinary multiplication by text.
  auto collect = [&](double offset, std::vector<ProductTerm> terms) {
    Expression e(env, offset);
    e.add_products(std::move(terms));
    return e.debug_text();
  };
  auto product = [](Expression a, const Expression& b) {
    EXPECT_TRUE(a.mul_assign(b).ok());
    return a;
  };
  const std::vector<VarRef> vars = {x, nx, s, y, r};
  const double coefficients[] = {2.5, -3.0, 0.0, kNaN, kInf};
  // Pair rule and list rule: v times one term.
  for (const VarRef& v : vars) {
    for (double k : coefficients) {
      for (const VarRef& w : vars) {
        SCOPED_TRACE(std::to_string(v.index()) + " * " + std::to_string(k) + " " +
                     std::to_string(w.index()));
        Expression term(env);
        term.linear.add(w.index(), k);
        // mul_index(v, w, k) must match k*w multiplied by v, across every vtype pairing and each
        // special coefficient.
        EXPECT_EQ(collect(0.0, {varref::mul_index(v, w.index(), k)}),
                  times(term, v).debug_text());
      }
      // The lists include repeated indices and twins, such as {5,5}, {0,5} and {5,5,1}, so both
      // the pair rule and the list rule are exercised.
      for (std::vector<std::uint32_t> list : std::vector<std::vector<std::uint32_t>>{
               {1, 5}, {5, 5}, {0, 5}, {2, 2}, {4, 4}, {1, 3, 5}, {5, 5, 1}, {2, 2, 4}, {0, 0, 3}}) {
        SCOPED_TRACE(std::to_string(v.index()) + " * " + std::to_string(k) + " list of " +
                     std::to_string(list.size()) + " from " + std::to_string(list[0]));
        Expression term(env);
        // Two indices are stored as a quadratic entry and longer lists as a higher-order entry,
        // matching how the compared expression holds them.
        if (list.size() == 2) {
          term.quadratic.emplace().entry(list[0], list[1]) = k;
        } else {
          term.higher_order.emplace().entry(IndexList(list)) = k;
        }
        EXPECT_EQ(collect(0.0, {varref::mul_indices(v, IndexList(list), k)}),
                  times(term, v).debug_text());
      }
    }
  }
  // Operands with one part each: linear, quadratic or higher-order terms over
  // repeated factors and twins, one coefficient k, and an offset.
  auto linear = [&](double offset, double k) {
    Expression e(env, offset);
    for (const auto& [v, c] : {std::pair{x, 2.0}, {nx, -1.0}, {s, 0.5}, {y, 0.0}, {r, k}}) {
      // Writing biases directly stores y's 0.0 coefficient instead of skipping it.
      e.linear.biases.entry(v.index()).bias = c;
    }
    return e;
  };
  auto quadratic = [&](double offset, double k) {
    // The quadratic operand has a repeated factor (y*y), twins paired with other variables, a
    // stored zero (s*t) and the coefficient k on ~x*r.
    Expression e(env, offset);
    Quadratic& q = e.quadratic.emplace();
    q.entry(x.index(), y.index()) = 1.5;
    q.entry(nx.index(), t.index()) = -2.0;
    q.entry(y.index(), y.index()) = 0.5;
    q.entry(s.index(), t.index()) = 0.0;
    q.entry(nx.index(), r.index()) = k;
    return e;
  };
  auto higher_order = [&](double offset, double k) {
    Expression e(env, offset);
    // The higher-order operand has a repeated factor in {5,1,1} carrying k, and a stored zero on
    // {0,3,4}.
    HigherOrder& h = e.higher_order.emplace();
    h.entry(IndexList{1, 3, 4}) = 4.0;
    h.entry(IndexList{5, 1, 1}) = k;
    h.entry(IndexList{0, 2, 3}) = -1.0;
    h.entry(IndexList{0, 3, 4}) = 0.0;
    return e;
  };
  for (double k : coefficients) {
    for (double o : {0.0, 1.5, -0.0, kInf, kNaN}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", offset " + std::to_string(o));
      // An expression times a constant, in either order, and a part times
      // a constant: the product's offset comes from the offsets alone.
      Expression whole = linear(2.0, k);
      // value() unwraps the add_assign result; its contents are not used.
      whole.add_assign(quadratic(0.0, k)).value();
      whole.add_assign(higher_order(0.0, k)).value();
      const Expression constant(env, o);
      // to_product_terms(o) must equal multiplying the whole expression by the constant o, in
      // either order.
      EXPECT_EQ(collect(0.0, whole.to_product_terms(o)), product(whole, constant).debug_text());
      EXPECT_EQ(collect(0.0, whole.to_product_terms(o)), product(constant, whole).debug_text());
      const Expression parts[] = {linear(0.0, k), quadratic(0.0, k), higher_order(0.0, k)};
      const std::vector<ProductTerm> scaled[] = {parts[0].linear.scaled_products(o),
                                                 parts[1].quadratic->scaled_products(o),
                                                 parts[2].higher_order->scaled_products(o)};
      for (int i = 0; i < 3; ++i) {
        const Expression want = product(parts[i], constant);
        // Each part's scaled list carries no offset, so collect starts from the offset that the
        // real product produced.
        EXPECT_EQ(collect(want.offset, scaled[i]), want.debug_text()) << i;
      }
      // Two operands: the product is the first times the second's offset,
      // the second times the first's (its constant counted once), then the
      // products of their parts.
      auto lists = [&](const Expression& a, const Expression& b) {
        // The linear or quadratic operand comes first, as the lists take them.
        const bool a_first = !a.linear.empty() || (b.linear.empty() && !a.higher_order);
        const Expression& lower = a_first ? a : b;
        const Expression& upper = a_first ? b : a;
        // The part-product lists read the environment, so they run under env.read with a reference
        // to it.
        return env.read([&](const Environment& e) {
          if (!lower.linear.empty() && upper.quadratic) {
            return linear_quadratic_products(e, lower.linear, *upper.quadratic);
          }
          if (!lower.linear.empty()) {
            return linear_higher_order_products(e, lower.linear, *upper.higher_order);
          }
          return quadratic_higher_order_products(e, *lower.quadratic, *upper.higher_order);
        });
      };
      // Each pairing of the three part kinds appears in both orders. The first operand carries the
      // special offset o and coefficient k.
      const std::pair<Expression, Expression> pairs[] = {
          {linear(o, k), quadratic(1.0, 2.0)},       {quadratic(o, k), linear(1.0, 2.0)},
          {linear(o, k), higher_order(1.0, 2.0)},    {higher_order(o, k), linear(1.0, 2.0)},
          {quadratic(o, k), higher_order(1.0, 2.0)}, {higher_order(o, k), quadratic(1.0, 2.0)},
      };
      for (const auto& [a, b] : pairs) {
        std::vector<ProductTerm> want = a.to_product_terms(b.offset);
        // b times a's offset. Its first term, the constant, is skipped because want already
        // counted the product of the offsets.
        std::vector<ProductTerm> other = b.to_product_terms(a.offset);
        std::move(other.begin() + 1, other.end(), std::back_inserter(want));
        std::vector<ProductTerm> products = lists(a, b);
        std::move(products.begin(), products.end(), std::back_inserter(want));
        EXPECT_EQ(collect(0.0, std::move(want)), product(a, b).debug_text())
            << a.debug_text() << " * " << b.debug_text();
      }
    }
  }
}

// Products must agree with the product of values on every valid assignment
// (Binary 0/1, the twin 1 - x, Spin +-1, small integers): this covers every
// pairing of parts in mul_assign and the reductions together. Integer
// coefficients and values keep all arithmetic exact.
TEST_F(ProductRules, ProductsAgreeWithValues) {
  // The fixed seed keeps the random expressions and values the same on every run.
  std::mt19937 rng(11);
  const std::vector<VarRef> pool = {x, y, s, t, r, nx};
  auto random_expr = [&]() {
    // The offset is an integer in -2..2. Each of 1 to 4 terms has a coefficient in -3..3 and 0 to
    // 3 random factors, repeats and twins included.
    Expression e(env, static_cast<double>(static_cast<int>(rng() % 5) - 2));
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < n; ++k) {
      Expression term(env, static_cast<double>(static_cast<int>(rng() % 7) - 3));
      const int factors = static_cast<int>(rng() % 4);
      for (int f = 0; f < factors; ++f) EXPECT_TRUE(term.mul_var(pool[rng() % pool.size()]).ok());
      EXPECT_TRUE(e.add_assign(term).ok());
    }
    return e;
  };
  auto random_values = [&]() {
    std::vector<double> v(6);
    // One value per fixture index: x is 0 or 1, y, t and r are small integers, s is +-1, and ~x is
    // 1 - x, so the twin stays consistent with x.
    v[0] = static_cast<double>(rng() % 2);
    v[1] = static_cast<double>(static_cast<int>(rng() % 5) - 2);
    v[2] = rng() % 2 ? 1.0 : -1.0;
    v[3] = static_cast<double>(static_cast<int>(rng() % 5) - 2);
    v[4] = static_cast<double>(static_cast<int>(rng() % 5) - 2);
    v[5] = 1.0 - v[0];
    return v;
  };
  for (int round = 0; round < 300; ++round) {
    const Expression a = random_expr();
    const Expression b = random_expr();
    Expression product = a.clone();
    ASSERT_TRUE(product.mul_assign(b).ok());
    Expression cube = a.clone();
    ASSERT_TRUE(cube.pow_assign(3).ok());
    for (int k = 0; k < 4; ++k) {
      const auto v = random_values();
      const double va = a.evaluate(v);
      // Small integers keep every product exact in double, so the evaluated product must equal the
      // product of the values exactly.
      ASSERT_EQ(product.evaluate(v), va * b.evaluate(v)) << a.debug_text() << b.debug_text();
      // pow_assign(3) is checked against the cube of the same evaluation.
      ASSERT_EQ(cube.evaluate(v), va * va * va) << a.debug_text();
    }
  }
}

}  // namespace
