/*
 * Checks the plain text forms of expressions, constraints, constraint collections, models and
 * model specs, plus the string helpers beneath them. A fixture sets up a shared environment of
 * three integer variables and builds each Expression term by term from a Terms description, so
 * every case states its offset and its linear, quadratic and higher-order coefficients directly.
 * The expected strings fix the term order (highest degree first, offset last), the folding of a
 * negative sign into " - ", and the dropping of unit coefficients. Another test shows that
 * table-style PySolOpts make each renderer raise an ov::Fault instead of returning text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constraint.hpp"
#include "core/expression.hpp"
#include "core/model.hpp"
#include "special_floats.hpp"
#include "text/expression_text.hpp"
#include "text/model_text.hpp"
#include "text/specs_text.hpp"

namespace {

using namespace ov::core;
using namespace ov::text;

// An environment of integer variables x, y, z (indices 0, 1, 2).
struct ExprFixture : ::testing::Test {
  // The cases below use indices 0, 1 and 2 as x, y and z, which holds because SetUp adds the names
  // in that order; an ASSERT_TRUE failure here stops the test before any case runs.
  SharedEnvironment env;
  void SetUp() override {
    for (const char* n : {"x", "y", "z"}) ASSERT_TRUE(env.add_variable(n, Vtype::Integer, std::nullopt).ok());
  }
  // Default member initializers let a case brace only its leading groups, e.g. {{5}} sets just the
  // offset. Quadratic entries are (a, b, coefficient) triples and higher-order entries are (index
  // list, coefficient) pairs.
  struct Terms {
    double offset = 0.0;
    std::vector<std::pair<std::uint32_t, double>> linear = {};
    std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> quadratic = {};
    std::vector<std::pair<std::vector<std::uint32_t>, double>> higher = {};
  };
  // The quadratic and higher-order parts are optional, and each is emplaced only when the case has
  // such terms, so a purely linear case keeps them absent. Entries are accumulated with +=, so a
  // repeated pair or index list adds to the stored coefficient.
  Expression make(const Terms& s) const {
    Expression e(env, s.offset);
    for (auto [i, c] : s.linear) e.linear.add(i, c);
    if (!s.quadratic.empty()) e.quadratic.emplace();
    for (auto [a, b, c] : s.quadratic) e.quadratic->entry(a, b) += c;
    if (!s.higher.empty()) e.higher_order.emplace();
    for (const auto& [list, c] : s.higher) e.higher_order->entry(list) += c;
    return e;
  }
};

// Traced example: {-5, {{x, 3}, {y, 2}}} gives "3 x + 2 y - 5", where terms are joined by " + ", a
// negative term or offset becomes " - " with its magnitude, and the offset comes last. An offset
// of -0.0 prints "0", and 1e-7 prints in positional form rather than with an exponent.
TEST_F(ExprFixture, ExpressionTexts) {
  const std::uint32_t x = 0, y = 1, z = 2;
  struct Case {
    Terms terms;
    const char* text;
  };
  const Case cases[] = {
      {{}, "0"},
      {{-0.0}, "0"},
      {{5}, "5"},
      {{-2.5}, "-2.5"},
      {{1e-7}, "0.0000001"},
      {{-5, {{x, 3}, {y, 2}}}, "3 x + 2 y - 5"},
      {{1, {{x, -1}}}, "-x + 1"},
      {{0, {{x, 1}, {y, -1}}}, "x - y"},
      {{0, {{x, 0.5}}}, "0.5 x"},
      {{-1, {{x, -1}}, {{x, y, 1}}}, "x y - x - 1"},
      {{0, {}, {{x, x, 2}}}, "2 x^2"},
      {{0, {}, {{x, y, -1}}}, "-x y"},
      {{0, {{x, 1}}, {{x, y, 1}}, {{{x, x, y}, 3}}}, "3 x^2 y + x y + x"},
      {{0, {{x, -1.5}}}, "-1.5 x"},
      {{0, {{x, 1}, {y, -1.5}}}, "x - 1.5 y"},
      {{0, {{x, kNaN}}}, "NaN x"},
      {{0, {{x, kInf}, {y, -kInf}}}, "inf x - inf y"},
      {{kNaN, {{x, 1}}}, "x + NaN"},
      {{-kInf, {{x, 1}}}, "x - inf"},
      {{0, {}, {}, {{{x, x, x}, 1}}}, "x^3"},
      {{0, {}, {{x, y, -2}}, {{{x, y, z}, 1}}}, "x y z - 2 x y"},
      {{0, {}, {{y, z, -1}}, {{{x, y, z}, -1}}}, "-x y z - y z"},
      {{0, {{z, 2}}, {}, {{{x, x, y, y, z}, -0.5}}}, "-0.5 x^2 y^2 z + 2 z"},
  };
  for (const auto& c : cases) {
    const Expression e = make(c.terms);
    EXPECT_EQ(render_expression(e), c.text);
  }
}

// Adding -1 to x's coefficient 1 leaves a stored 0.0 entry, and the renderer skips it, so only "y"
// remains. The second expression still refers to index 2 after that variable is removed from the
// environment, and the term is printed as "<deleted>".
TEST_F(ExprFixture, StoredZerosAreSkippedAndDeletedVariablesNamed) {
  Expression e = make({0, {{0, 1}, {1, 1}}});
  e.linear.add(0, -1);  // cancels to a stored 0.0
  EXPECT_EQ(render_expression(e), "y");
  Expression f = make({0, {{0, 1}, {2, 1}}});
  ASSERT_TRUE(env.remove_variable(2));
  EXPECT_EQ(render_expression(f), "x + <deleted>");
}

// The helper unwraps Constraint::new_ with value(), and the name it passes never shows up in
// render_constraint output. An rhs of -0.0 prints as "0"; an expression offset of 3 against rhs 0
// prints as "x <= -3".
TEST_F(ExprFixture, ConstraintAndCollectionTexts) {
  auto constraint = [&](Terms s, double rhs, Comparator cmp, const char* name) {
    return Constraint::new_(make(s), rhs, cmp, std::string(name)).value();
  };
  EXPECT_EQ(render_constraint(constraint({}, 5, Comparator::Le, "a"), PlainOpts{}), "0 <= 5");
  EXPECT_EQ(render_constraint(constraint({0, {{0, 1}}}, -0.0, Comparator::Eq, "a"), PlainOpts{}),
            "x == 0");
  EXPECT_EQ(render_constraint(constraint({0, {{0, 1}}}, 2.5, Comparator::Ge, "a"), PlainOpts{}),
            "x >= 2.5");
  // The constant moves to the right-hand side at construction.
  EXPECT_EQ(render_constraint(constraint({3, {{0, 1}}}, 0, Comparator::Le, "a"), PlainOpts{}),
            "x <= -3");

  // An empty collection prints "{}", a single constraint stays on one line, and two or more go on
  // separate two-space-indented lines, each followed by a comma.
  ConstraintCollection cc;
  EXPECT_EQ(render_constraint_collection(cc, PlainOpts{}), "{}");
  ASSERT_TRUE(cc.add(constraint({0, {{0, 1}}}, 1, Comparator::Le, "c0"), std::nullopt).ok());
  EXPECT_EQ(render_constraint_collection(cc, PlainOpts{}), "{c0: x <= 1}");
  ASSERT_TRUE(cc.add(constraint({0, {{1, 1}}}, 2, Comparator::Ge, "c1"), std::nullopt).ok());
  EXPECT_EQ(render_constraint_collection(cc, PlainOpts{}), "{\n  c0: x <= 1,\n  c1: y >= 2,\n}");

  // model_repr embeds the objective's rendering and the collection text unchanged, and Sense::Max
  // prints as "Maximize".
  Model m = Model::new_(std::string("m"), Sense::Max, env);
  m.objective = make({1, {{0, 1}}});
  m.constraints = cc;
  EXPECT_EQ(model_repr(m, PlainOpts{}),
            "Model(name=m, sense=Maximize, objective=x + 1, constraints={\n  c0: x <= 1,\n  c1: y "
            ">= 2,\n})");
}

// The lambda returns the fault's message ("" if the fault carries none), or "no fault" if f
// returns normally. A missing throw therefore shows up as a string mismatch and does not abort the
// test.
TEST_F(ExprFixture, TableOptionsAreRefusedAsAFault) {
  const Constraint c = Constraint::new_(make({}), 1, Comparator::Le, std::string("c")).value();
  const std::string prefix = "internal error: entered unreachable code: cannot format ";
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const ov::Fault& fault) {
      return fault.message().value_or("");
    }
    return std::string("no fault");
  };
  EXPECT_EQ(message([&] { (void)render_constraint(c, PySolOpts{}); }),
            prefix + "Constraint for PySol opts");
  EXPECT_EQ(message([&] { (void)render_constraint_collection(ConstraintCollection(), PySolOpts{}); }),
            prefix + "ConstraintCollection for PySol opts");
  EXPECT_EQ(message([&] { (void)model_repr(Model::new_(std::nullopt, Sense::Min, env), PySolOpts{}); }),
            prefix + "Model for PySol opts");
}

// replace_all scans left to right without overlap: in three spaces the first two match, and the
// single leftover space cannot match again, giving "x ". The first collapse case turns each run of
// white space, including the multibyte sequences, into one space and keeps the leading and
// trailing space. The second case shows a multibyte sequence passing through unchanged.
TEST(TextExprCleanUp, RewritesAndWhiteSpace) {
  EXPECT_EQ(replace_all("a+-b+-c", "+-", "-"), "a-b-c");
  EXPECT_EQ(replace_all("   ", "  ", "x"), "x ");  // non-overlapping, left to right
  EXPECT_EQ(collapse_white_space(" a \t\n b\xE3\x80\x80\xC2\xA0" "c "), " a b c ");
  EXPECT_EQ(collapse_white_space("\xE2\x80\x98x"), "\xE2\x80\x98x");
}

// Each unset optional prints "None". Flag sets print in a fixed order whatever the insertion
// order, e.g. Binary before Integer even though Integer went in first. The full 64-bit maximum
// prints in all its digits, an empty flag set prints nothing after "vtype=", and a max_degree of 0
// prints "0", not "None".
TEST(TextSpecsText, Fields) {
  ModelSpecs s;
  EXPECT_EQ(render_model_specs(s),
            "ModelSpecs(sense=None, vtype=None, constraints=None, max_degree=None, "
            "max_constraint_degree=None, max_num_variables=None)");
  s.sense = Sense::Min;
  s.vtypes = VtypeFlags{};
  s.vtypes->insert(Vtype::Integer);
  s.vtypes->insert(Vtype::Binary);
  s.constraints = CtypeFlags{};
  s.constraints->insert(Ctype::GreaterEqual);
  s.constraints->insert(Ctype::LessEqual);
  s.max_num_variables = 18446744073709551615ull;
  EXPECT_EQ(render_model_specs(s),
            "ModelSpecs(sense=Minimize, vtype=Binary | Integer, constraints=LessEqual | "
            "GreaterEqual, max_degree=None, max_constraint_degree=None, "
            "max_num_variables=18446744073709551615)");
  s.vtypes = VtypeFlags{};
  s.max_degree = 0;
  EXPECT_NE(render_model_specs(s).find("vtype=, constraints=LessEqual | GreaterEqual, max_degree=0,"),
            std::string::npos);
}

}  // namespace
