#include "core/model.hpp"
#include "formats/lp/lp_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/constraint.hpp"
#include "formats/lp/lp_reader.hpp"
#include "special_floats.hpp"

namespace ov::formats {
namespace {

using core::Comparator;
using core::Expression;
using core::LazyBound;
using core::LazyBounds;
using core::Model;
using core::VarRef;
using core::Vtype;

VarRef var(Model& m, const std::string& name, Vtype vtype,
           std::optional<LazyBounds> bounds = std::nullopt) {
  return m.environment_id.add_variable(name, vtype, bounds).value();
}

Expression lin(const VarRef& x, double c) { return core::varref::mul_f64(x, c).value(); }

Expression prod(const VarRef& x, const VarRef& y, double c) {
  return core::varref::mul(x, y).value().mul_f64(c);
}

Expression sum(std::initializer_list<Expression> parts, double offset = 0.0) {
  Expression e(parts.begin()->envidx, offset);
  for (const auto& p : parts) e.add_assign(p).value();
  return e;
}

void constrain(Model& m, Expression lhs, Comparator cmp, double rhs, const std::string& name) {
  auto c = core::Constraint::new_(std::move(lhs), rhs, cmp, name).value();
  m.constraints.add(std::move(c), name).value();
}

std::string write(const Model& m) {
  auto text = write_lp(m);
  return text ? *text : text.error().display();
}

TEST(LpWriter, WorkedExample) {
  Model m = Model::with_new_environment("demo");
  const VarRef x = var(m, "x", Vtype::Binary);
  const VarRef y = var(m, "y", Vtype::Integer, LazyBounds{LazyBound::of(0), LazyBound::of(10)});
  const VarRef z = var(m, "z", Vtype::Real);
  m.objective = sum({lin(x, 2), lin(y, 3), lin(z, -1), prod(x, y, 4)}, 1.5);
  constrain(m, sum({lin(x, 1), lin(y, 1), lin(z, 1)}), Comparator::Le, 10, "c1");
  EXPECT_EQ(write(m),
            "\\ Model demo\n"
            "\\ Problem name: demo\n"
            "\n"
            "Minimize\n"
            " [ 8 x * y ] / 2 + 2 x + 3 y - 1 z + 1.5\n"
            "Subject To\n"
            " c1: 1 x + 1 y + 1 z <= 10\n"
            "Bounds\n"
            " 0 <= y <= 10\n"
            " z >= 0\n"
            "Binaries\n"
            " x\n"
            "Generals\n"
            " y\n"
            "End");
}

TEST(LpWriter, EmptyModel) {
  EXPECT_EQ(write(Model::with_new_environment(std::nullopt)),
            "\\ Model unnamed\n\\ Problem name: unnamed\n\nMinimize\n\nSubject To\n\nBounds\n\n\nEnd");
}

// The objective line and the rest of the text after "Subject To".
TEST(LpWriter, Layout) {
  Model m = Model::with_new_environment("m");
  m.sense = core::Sense::Max;
  const VarRef x = var(m, "x", Vtype::Real, LazyBounds{LazyBound::unlimited(), LazyBound::of(5)});
  const VarRef y = var(m, "y", Vtype::Real, LazyBounds{LazyBound::unlimited(), LazyBound::unlimited()});
  const VarRef z = var(m, "z", Vtype::Integer, LazyBounds{LazyBound::of(-5), LazyBound::of(5)});
  const VarRef b = var(m, "b", Vtype::Binary);
  var(m, "unused", Vtype::Binary);
  var(m, "unused_int", Vtype::Integer);
  m.objective = sum({prod(x, y, 4)});
  constrain(m, sum({lin(z, 1), prod(x, x, 4)}), Comparator::Ge, -2, "c3");
  constrain(m, Expression(m.environment_id, 3.0), Comparator::Le, 5, "c2");
  constrain(m, sum({lin(x, -1), lin(b, 1)}), Comparator::Eq, 0.5, "c4");
  EXPECT_EQ(write(m),
            "\\ Model m\n\\ Problem name: m\n\nMaximize\n"
            " [ 8 x * y ] / 2 + + 0 z + 0 b\n"
            "Subject To\n"
            " c3: [ 4 x * x ] + 1 z >= -2\n"
            " c2:  <= 2\n"
            " c4: - 1 x + 1 b = 0.5\n"
            "Bounds\n"
            " -inf <= x <= 5\n"
            " y free\n"
            " -5 <= z <= 5\n"
            " unused_int >= 0\n"
            "Binaries\n b\n"
            "Generals\n z\n"
            "End");
}

TEST(LpWriter, ObjectiveForms) {
  struct Case {
    double constant;
    double cx;
    double cq;
    const char* line;
  };
  const Case cases[] = {
      {1.5, 0, 0, " + 1.5"},
      {-2, 0, 0, " - 2"},
      {0, 0, 0, ""},
      {0, -1, 0, " - 1 x"},
      {0, 1e-7, 0, " 0.0000001 x"},
      {0, 1e20, -0.5, " [ - 1 x * y ] / 2 + 100000000000000000000 x"},
      {0, -2, 1, " [ 2 x * y ] / 2 - 2 x"},
  };
  for (const auto& c : cases) {
    Model m = Model::with_new_environment("m");
    const VarRef x = var(m, "x", Vtype::Real);
    const VarRef y = var(m, "y", Vtype::Real);
    m.objective = sum({lin(x, c.cx), prod(x, y, c.cq)}, c.constant);
    const std::string text = write(m);
    const std::size_t start = text.find("Minimize\n") + 9;
    EXPECT_EQ(text.substr(start, text.find('\n', start) - start), c.line) << c.line;
  }
}

TEST(LpWriter, WrapsLists) {
  std::vector<std::string> names;
  std::vector<std::string_view> words;
  for (int i = 0; i < 30; ++i) names.push_back("name_" + std::to_string(100 + i));
  for (const auto& n : names) words.push_back(n);
  const auto lines = wrap_lp_pieces(words);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 89u);  // 81 bytes for 9 words, and a 10th fits (81 + 8 <= 88)
  EXPECT_EQ(lines[2],
            "name_120 name_121 name_122 name_123 name_124 name_125 name_126 name_127 name_128 name_129");
  const std::string long_word(90, 'a');
  EXPECT_EQ(wrap_lp_pieces({long_word, "b"}), (std::vector<std::string>{"", long_word, "b"}));
}

TEST(LpWriter, Refusals) {
  const auto refused = [](auto&& build) {
    Model m = Model::with_new_environment("m");
    build(m);
    return write(m);
  };
  EXPECT_EQ(refused([](Model& m) { m.name = "a\nb"; }),
            "translation error: cannot create an LP file from a model whose name holds a line break");
  EXPECT_EQ(refused([](Model& m) {
              const VarRef x = var(m, "x", Vtype::Real);
              m.objective = core::varref::pow(x, 3).value();
            }),
            "translation error: cannot create an LP file from a model with higher order terms");
  EXPECT_EQ(refused([](Model& m) {
              const VarRef x = var(m, "x", Vtype::Binary);
              m.objective = sum({lin(x.not_().value(), 1)});
            }),
            "translation error: cannot create an LP file from a model with inverted binary variables");
  for (double bad : {std::nan(""), kInf, -kInf}) {
    EXPECT_EQ(refused([&](Model& m) { m.objective = sum({lin(var(m, "x", Vtype::Real), bad)}); }),
              "translation error: cannot create an LP file from a model with a NaN or infinite coefficient or constant");
    EXPECT_EQ(refused([&](Model& m) { m.objective = Expression(m.environment_id, bad); }),
              "translation error: cannot create an LP file from a model with a NaN or infinite coefficient or constant");
  }
  EXPECT_EQ(refused([](Model& m) { m.objective = sum({lin(var(m, "x(1", Vtype::Real), 1)}); }),
            "translation error: cannot create an LP file from a model with the variable name \"x(1\"");
  EXPECT_EQ(refused([](Model& m) { var(m, "x)(", Vtype::Real); }),
            "translation error: cannot create an LP file from a model with the variable name \"x)(\"");
  const auto named = [&](const std::string& name) {
    return refused([&](Model& m) {
      constrain(m, sum({lin(var(m, "x", Vtype::Real), 1)}), Comparator::Le, 1, name);
    });
  };
  for (const char* name : {"a:b", "a\\b", "a<b", "a>b", "a=b"}) {
    EXPECT_EQ(named(name),
              "translation error: cannot create an LP file from a model with the constraint name " +
                  debug_quote(name));
  }
  // Any Unicode white space, as the MPS writer refuses it; line breaks too.
  for (const char* name : {"c 1", "c\t1", "a\nb", "a\r", "a ", "a\t", "c\xC2\xA0" "1", "c\xE2\x80\xA8" "1",
                           "c\xE3\x80\x80" "1", "c\v1", "c:\\ 1"}) {
    EXPECT_EQ(named(name), "translation error: LP files cannot contain constraint names with white space: '" +
                               std::string(name) + "'");
  }
  EXPECT_EQ(refused([](Model& m) {
              constrain(m, sum({lin(var(m, "x", Vtype::Real), 1)}), Comparator::Le, std::nan(""), "c");
            }),
            "translation error: cannot create an LP file from a model with a NaN right-hand side");
  EXPECT_EQ(refused([](Model& m) { var(m, "s", Vtype::Spin); }),
            "translation error: LP files cannot contain variables of type SPIN");
  // The objective is written first.
  EXPECT_EQ(refused([](Model& m) {
              var(m, "s", Vtype::Spin);
              m.objective = core::varref::pow(var(m, "x", Vtype::Real), 3).value();
            }),
            "translation error: cannot create an LP file from a model with higher order terms");
}

// Objective products stand doubled inside "[ ... ] / 2": up to DBL_MAX / 2
// they read back exactly, one step above the doubled value is infinite and
// refused where a non-finite coefficient is (before the names of the term).
// Constraint products are written as they are.
TEST(LpWriter, CoefficientsWrittenDoubled) {
  constexpr double kHalfMax = std::numeric_limits<double>::max() / 2;
  const double above = std::nextafter(kHalfMax, kInf);
  const std::string too_large =
      "translation error: cannot create an LP file from a model with an objective coefficient too "
      "large to be written doubled";
  struct Case {
    double c;
    bool square;
    bool in_objective;
    std::string expected;  // "" when written and read back equal
  };
  const Case cases[] = {
      {kHalfMax, false, true, ""},    {-kHalfMax, false, true, ""},
      {kHalfMax, true, true, ""},     {-kHalfMax, true, true, ""},
      {above, false, true, too_large}, {-above, false, true, too_large},
      {above, true, true, too_large},  {-above, true, true, too_large},
      {above, false, false, ""},      {-above, true, false, ""},
  };
  for (const Case& c : cases) {
    Model m = Model::with_new_environment("m");
    // A name the writer refuses too, but only after the coefficient.
    const VarRef x = var(m, c.expected.empty() ? "x" : "x(", Vtype::Real);
    const Expression e = prod(x, c.square ? x : var(m, "y", Vtype::Real), c.c);
    if (c.in_objective) {
      m.objective = e.clone();
    } else {
      constrain(m, e.clone(), Comparator::Le, 1, "c");
    }
    const std::string what = std::string(std::signbit(c.c) ? "-" : "+") +
                             (c.c == kHalfMax || c.c == -kHalfMax ? "DBL_MAX / 2" : "above") +
                             (c.square ? " square" : " product") +
                             (c.in_objective ? " in the objective" : " in a constraint");
    const auto text = write_lp(m);
    if (!c.expected.empty()) {
      EXPECT_EQ(text ? *text : text.error().display(), c.expected) << what;
      continue;
    }
    ASSERT_TRUE(text.ok()) << what << ": " << text.error().display();
    const auto back = read_lp(*text);
    ASSERT_TRUE(back.ok()) << what << ": " << back.error().display();
    const Expression& read = c.in_objective ? back->objective : back->constraints.at_position(0).second.lhs;
    EXPECT_TRUE(e.matches_by_name(read).value()) << what << ":\n" << *text;
  }
}

}  // namespace
}  // namespace ov::formats
