/*
 * Checks model_text, the sectioned listing of a model: a name line, the sense, the objective, then
 * "Subject To", "Bounds" and one section per variable type, with each section left out when it has
 * nothing to show. Two helpers add a variable (returning its index for the expression builders)
 * and attach a named constraint. The tests fix the term order and the " * " spelling, wrapping at
 * 80 bytes with indented continuation lines, and the sign and coefficient prefixes exposed through
 * coefficient_prefix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constraint.hpp"
#include "core/model.hpp"
#include "special_floats.hpp"
#include "text/model_text.hpp"

namespace {

using namespace ov::core;
using namespace ov::text;

// value() unwraps the result of add_variable, and the variable's index is returned so that callers
// can key expression terms by it; bounds default to none given.
std::uint32_t add(const SharedEnvironment& env, const std::string& name, Vtype t,
                  std::optional<LazyBounds> b = std::nullopt) {
  return env.add_variable(name, t, b).value().index();
}

// Because this helper returns void, an ASSERT_TRUE failure returns only from the helper, and the
// calling test goes on to its own checks.
void add_constraint(Model& m, const std::string& name, Expression lhs, Comparator cmp, double rhs) {
  ASSERT_TRUE(m.constraints.add(Constraint::new_(std::move(lhs), rhs, cmp, name).value(), std::nullopt).ok());
}

// Traced bounds: r is Real with no bounds given and still lists "0 <= r", q with both sides
// unlimited lists "q unbounded", and t lists only its upper side. Binary and Spin variables get no
// bounds lines. The objective prints higher-order, then quadratic, then linear terms, then the
// offset, and each type section lists its names in creation order.
TEST(TextModelText, WorkedExample) {
  SharedEnvironment env;
  const auto x = add(env, "x", Vtype::Binary);
  const auto y = add(env, "y", Vtype::Binary);
  const auto s = add(env, "s", Vtype::Spin);
  const auto n = add(env, "n", Vtype::Integer, LazyBounds{LazyBound::of(0), LazyBound::of(10)});
  const auto r = add(env, "r", Vtype::Real);
  add(env, "q", Vtype::Real, LazyBounds{LazyBound::unlimited(), LazyBound::unlimited()});
  add(env, "t", Vtype::Real, LazyBounds{LazyBound::unlimited(), LazyBound::of(2.5)});

  Model m = Model::new_(std::string("example"), Sense::Min, env);
  m.objective.offset = 3;
  m.objective.higher_order.emplace();
  m.objective.higher_order->entry(std::vector<std::uint32_t>{x, y, s}) = -1.5;
  m.objective.quadratic.emplace();
  m.objective.quadratic->entry(y, s) = 1;
  m.objective.linear.add(x, 2);
  m.objective.linear.add(n, -1);
  Expression c0(env);
  c0.linear.add(x, 1);
  c0.linear.add(y, 1);
  add_constraint(m, "c0", std::move(c0), Comparator::Le, 1);
  Expression c1(env);
  c1.linear.add(n, 1);
  c1.linear.add(r, -2);
  add_constraint(m, "c1", std::move(c1), Comparator::Ge, -3);

  EXPECT_EQ(model_text(m),
            "Model: example\n"
            "Minimize\n"
            "  -1.5 * x * y * s + y * s + 2 * x - n + 3\n"
            "Subject To\n"
            "  c0: x + y <= 1\n"
            "  c1: n - 2 * r >= -3\n"
            "Bounds\n"
            "  0 <= n <= 10\n"
            "  0 <= r\n"
            "  q unbounded\n"
            "  t <= 2.5\n"
            "Binary\n"
            "  x y\n"
            "Spin\n"
            "  s\n"
            "Integer\n"
            "  n\n"
            "Real\n"
            "  r q t");
}

// Variable x_i gets objective coefficient i + 1, and every line stays within 80 bytes. A
// continuation starts with the operator of the next term, indented two spaces inside the objective
// and four inside a constraint.
TEST(TextModelText, WrapsAtEightyBytesWithIndentedContinuations) {
  SharedEnvironment env;
  Model m = Model::new_(std::string("w"), Sense::Max, env);
  Expression sum(env);
  for (int i = 0; i < 20; ++i) {
    const auto idx = add(env, std::string("x").append(std::to_string(i)), Vtype::Binary);
    m.objective.linear.add(idx, i + 1);
    sum.linear.add(idx, 1);
  }
  add_constraint(m, "c0", std::move(sum), Comparator::Eq, 1);
  EXPECT_EQ(model_text(m),
            "Model: w\n"
            "Maximize\n"
            "  x0 + 2 * x1 + 3 * x2 + 4 * x3 + 5 * x4 + 6 * x5 + 7 * x6 + 8 * x7 + 9 * x8\n"
            "  + 10 * x9 + 11 * x10 + 12 * x11 + 13 * x12 + 14 * x13 + 15 * x14 + 16 * x15\n"
            "  + 17 * x16 + 18 * x17 + 19 * x18 + 20 * x19\n"
            "Subject To\n"
            "  c0: x0 + x1 + x2 + x3 + x4 + x5 + x6 + x7 + x8 + x9 + x10 + x11 + x12 + x13\n"
            "    + x14 + x15 + x16 + x17 + x18 + x19 == 1\n"
            "Binary\n"
            "  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 x10 x11 x12 x13 x14 x15 x16 x17 x18 x19");
}

// With nothing in the objective the text ends in its two-space indent, and an offset alone prints
// as the constant. A lower bound of -0.0 prints "-0" here, although render_bounds prints it as
// "0". A constraint with an empty left side keeps both spaces around the missing text, as in "c0:
// <= 1".
TEST(TextModelText, EmptyModelsConstantsAndBareConstraints) {
  SharedEnvironment env;
  Model m = Model::new_(std::string("m"), Sense::Min, env);
  EXPECT_EQ(model_text(m), "Model: m\nMinimize\n  ");
  m.objective.offset = 3;
  EXPECT_EQ(model_text(m), "Model: m\nMinimize\n  3");
  m.objective.offset = -2;
  EXPECT_EQ(model_text(m), "Model: m\nMinimize\n  -2");

  const auto x = add(env, "x", Vtype::Integer, LazyBounds{LazyBound::of(-0.0), LazyBound::unlimited()});
  m.objective.linear.add(x, 1);
  EXPECT_EQ(model_text(m), "Model: m\nMinimize\n  x - 2\nBounds\n  -0 <= x\nInteger\n  x");
  add_constraint(m, "c0", Expression(env), Comparator::Le, 1);
  Expression lhs(env);
  lhs.linear.add(x, 1);
  add_constraint(m, "c1", std::move(lhs), Comparator::Eq, -0.0);
  EXPECT_EQ(model_text(m),
            "Model: m\nMinimize\n  x - 2\nSubject To\n  c0:  <= 1\n  c1: x == -0\n"
            "Bounds\n  -0 <= x\nInteger\n  x");
}

// The first term carries its sign attached ("-2.5 * "), while later terms get a spaced "+ " or "-
// " separator. A coefficient of 1 or -1 prints no digits, and NaN is treated as positive.
TEST(TextModelText, CoefficientPrefixes) {
  struct Case {
    double c;
    const char* first;
    const char* later;
  };
  const Case cases[] = {
      {1.0, "", "+ "},           {-1.0, "-", "- "},           {-2.5, "-2.5 * ", "- 2.5 * "},
      {2.0, "2 * ", "+ 2 * "},   {kNaN, "NaN * ", "+ NaN * "}, {-kInf, "-inf * ", "- inf * "},
      {1e-7, "0.0000001 * ", "+ 0.0000001 * "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coefficient_prefix(true, c.c), c.first);
    EXPECT_EQ(coefficient_prefix(false, c.c), c.later);
  }
}

// A diagonal quadratic entry prints as "x * x", not as a power. The -0.0 entry is skipped, and the
// {z, y, x} product prints in the order x, y, z with the removed z shown as "<deleted>". The text
// is cut at "\nBounds" so that only the header and objective are compared.
TEST(TextModelText, TermKindsZerosAndDeletedVariables) {
  SharedEnvironment env;
  const auto x = add(env, "x", Vtype::Integer);
  const auto y = add(env, "y", Vtype::Integer);
  const auto z = add(env, "z", Vtype::Integer);
  Model m = Model::new_(std::string("m"), Sense::Min, env);
  m.objective.quadratic.emplace();
  m.objective.quadratic->entry(x, x) = 3;
  m.objective.quadratic->entry(x, y) = -0.0;  // skipped like 0.0
  m.objective.higher_order.emplace();
  m.objective.higher_order->entry(std::vector<std::uint32_t>{z, y, x}) = 1;
  m.objective.linear.add(y, kNaN);
  m.objective.offset = kNaN;
  ASSERT_TRUE(env.remove_variable(z));
  const std::string text = model_text(m);
  EXPECT_EQ(text.substr(0, text.find("\nBounds")),
            "Model: m\nMinimize\n  x * y * <deleted> + 3 * x * x + NaN * y + NaN");
}

// Line length counts bytes. "  a… + b…" is 2 + 25 + 3 + 25 = 55 bytes, and adding " + c…" would
// make 83 > 80, so c starts a new line. In the Binary section "  a b c" is 79 bytes, so d wraps.
// The 100-byte model name line itself is never broken.
TEST(TextModelText, BreaksCountBytesAndLongNamesOverrun) {
  SharedEnvironment env;
  // Each name is 1 + 3 * 8 = 25 bytes but 9 characters.
  std::string quotes;
  for (int i = 0; i < 8; ++i) quotes += "\xE2\x80\x98";
  for (const char* p : {"a", "b", "c", "d"}) add(env, p + quotes, Vtype::Binary);
  const std::string long_name(100, 'n');
  Model m = Model::new_(long_name, Sense::Min, env);
  for (std::uint32_t i = 0; i < 4; ++i) m.objective.linear.add(i, 1);
  // The first write overflows the empty line and starts with a break, which
  // the next overflowing write trims away again.
  EXPECT_EQ(model_text(m), "Model: " + long_name + "\nMinimize\n  a" + quotes + " + b" + quotes +
                               "\n  + c" + quotes + " + d" + quotes + "\nBinary\n  a" + quotes +
                               " b" + quotes + " c" + quotes + "\n  d" + quotes);
}

}  // namespace
