// Models written as LP text and read back are equal to the originals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/constraint.hpp"
#include "core/model.hpp"
#include "formats/lp/lp_reader.hpp"
#include "formats/lp/lp_writer.hpp"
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

// Constraints are compared pairwise in stored order: names, comparators and exact right-hand
// sides, with left sides compared by matches_by_name. Variables are found by name in b's
// environment, so b may number them differently as long as the counts agree.
void expect_equal_models(const Model& a, const Model& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.sense, b.sense);
  EXPECT_TRUE(a.objective.matches_by_name(b.objective).value())
      << a.objective.debug_text() << "\n" << b.objective.debug_text();
  ASSERT_EQ(a.constraints.size(), b.constraints.size());
  auto it = b.constraints.begin();
  for (const auto& [name, c] : a.constraints) {
    const auto& [other_name, other] = *it++;
    EXPECT_EQ(name, other_name);
    EXPECT_EQ(c.comparator, other.comparator) << name;
    // Exact equality: the written text must keep every bit of each right-hand side, infinities
    // included.
    EXPECT_EQ(c.rhs, other.rhs) << name;
    EXPECT_TRUE(c.lhs.matches_by_name(other.lhs).value()) << name;
  }
  EXPECT_EQ(a.environment_id.num_variables(), b.environment_id.num_variables());
  for (const VarRef& v : a.environment_id.variables()) {
    const std::string name = v.name().value();
    const auto w = b.environment_id.get_variable(name);
    ASSERT_TRUE(w.ok()) << name;
    EXPECT_EQ(v.vtype().value(), w->vtype().value()) << name;
    EXPECT_EQ(v.bounds().value(), w->bounds().value()) << name;
  }
}

// A model of binary, integer and real variables (every kind of bound side),
// linear and quadratic terms with full-precision coefficients, constants,
// and constraints of every comparator.
Model generated_model(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> coefficient(-1000.0, 1000.0);
  // The colon inside the name must survive the 'Problem name:' comment line, which keeps
  // everything after its first colon.
  Model m = Model::with_new_environment("generated " + std::to_string(seed) + ": a:b");
  m.sense = seed % 2 ? core::Sense::Max : core::Sense::Min;
  const auto& env = m.environment_id;
  const LazyBounds integer_bounds[] = {
      {LazyBound::of(0), LazyBound::of(20)},       {LazyBound::of(-5), LazyBound::of(20)},
      {LazyBound::unlimited(), LazyBound::of(7)},  {LazyBound::of(-3), LazyBound::unlimited()},
      {LazyBound::unlimited(), LazyBound::unlimited()},
  };
  // 1e-7 and 1e22 check that the written bounds keep their exact values.
  const LazyBounds real_bounds[] = {
      {LazyBound::of(0), LazyBound::unlimited()},   {LazyBound::of(-10.5), LazyBound::of(10.5)},
      {LazyBound::unlimited(), LazyBound::unlimited()}, {LazyBound::unlimited(), LazyBound::of(-2.25)},
      {LazyBound::of(1e-7), LazyBound::of(1e22)},
  };
  // Names carry dots, brackets, commas and symbols. From i = 10 the index is appended to keep
  // names distinct, e.g. i = 13 gives 'e1' + '13' = 'e113'.
  const char* names[] = {"x", "y.1", "z(1,2)", "e1", "w#3", "v_b", "Alpha", "q", "r!", "s$t"};
  std::vector<VarRef> vars;
  for (int i = 0; i < 30; ++i) {
    const std::string name = std::string(names[i % 10]) + (i >= 10 ? std::to_string(i) : "");
    switch (i % 3) {
      case 0: vars.push_back(env.add_variable(name, Vtype::Binary, std::nullopt).value()); break;
      // The i with i % 3 == 1 (1, 4, 7, 10, 13) give i % 5 = 1, 4, 2, 0, 3, so every integer bound
      // pair is used; real variables are picked the same way.
      case 1: vars.push_back(env.add_variable(name, Vtype::Integer, integer_bounds[i % 5]).value()); break;
      default: vars.push_back(env.add_variable(name, Vtype::Real, real_bounds[i % 5]).value()); break;
    }
  }
  std::uniform_int_distribution<std::size_t> pick(0, vars.size() - 1);
  const auto random_expression = [&](int linear, int quadratic, double offset) {
    Expression e(env, offset);
    for (int k = 0; k < linear; ++k) e.add_assign_var(vars[pick(rng)], coefficient(rng)).value();
    for (int k = 0; k < quadratic; ++k) {
      // Both factors are picked independently, so some products are squares of one variable.
      Expression q = core::varref::mul(vars[pick(rng)], vars[pick(rng)]).value();
      e.add_assign(std::move(q).mul_f64(coefficient(rng))).value();
    }
    return e;
  };
  m.objective = random_expression(10, 6, coefficient(rng));
  // Every variable used: the Binaries and Generals lists name used ones only.
  for (const VarRef& v : vars) m.objective.add_assign_var(v, 1.0).value();
  const Comparator comparators[] = {Comparator::Le, Comparator::Ge, Comparator::Eq};
  for (int k = 0; k < 9; ++k) {
    // Constraints 7 and 8 get right-hand sides of +inf with Ge and -inf with Eq. k % 3 sets the
    // comparator and the number of quadratic terms, and odd k give the left side a nonzero
    // constant.
    const double rhs = k == 7 ? kInf : k == 8 ? -kInf : coefficient(rng);
    auto c = core::Constraint::new_(random_expression(4, k % 3, k % 2 ? coefficient(rng) : 0.0),
                                    rhs, comparators[k % 3], std::nullopt)
                 .value();
    // Only constraint 4 is named, with a non-ASCII name; the rest get names from the model.
    m.constraints.add(std::move(c), k == 4 ? std::optional<std::string>("named_ç") : std::nullopt)
        .value();
  }
  return m;
}

TEST(LpRoundTrip, GeneratedModelsReadBackEqual) {
  // Odd seeds give Max and even seeds Min, so both senses are written and read.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const Model m = generated_model(seed);
    const auto text = write_lp(m);
    ASSERT_TRUE(text.ok()) << text.error().display();
    const auto back = read_lp(*text);
    ASSERT_TRUE(back.ok()) << back.error().display() << "\n" << *text;
    expect_equal_models(m, *back);
    // And once more: the text of the read model reads back equal too.
    const auto again = read_lp(write_lp(*back).value());
    ASSERT_TRUE(again.ok());
    expect_equal_models(m, *again);
  }
}

// A binary or integer name that reads as a header when it stands alone on a
// list line: the only name of its list, or the last one after a full line.
TEST(LpRoundTrip, ListNamesThatReadAsHeaders) {
  // Header words and short forms in varied case; each is used as a variable name, binary and
  // integer, to see whether the writer lets it read back as a name.
  const char* words[] = {"end", "END", "bin", "Binaries", "gen", "integers", "st", "s.t.",
                         "max", "Minimize", "bounds", "semi", "semis", "sos", "g.c.", "scenario"};
  for (const char* word : words) {
    for (const Vtype vtype : {Vtype::Binary, Vtype::Integer}) {
      for (const bool after_full_line : {false, true}) {
        Model m = Model::with_new_environment("headers");
        const auto& env = m.environment_id;
        if (after_full_line) {
          // Eight names of ten bytes fill a line of 87 bytes.
          for (int i = 0; i < 8; ++i) {
            const VarRef v = env.add_variable("filler_00" + std::to_string(i), vtype, std::nullopt).value();
            m.objective.add_assign_var(v, 1.0).value();
          }
        }
        // Coefficient 2 keeps this variable's term apart from the fillers' coefficient 1.
        const VarRef v = env.add_variable(word, vtype, std::nullopt).value();
        m.objective.add_assign_var(v, 2.0).value();
        const auto text = write_lp(m);
        ASSERT_TRUE(text.ok()) << text.error().display();
        const auto back = read_lp(*text);
        ASSERT_TRUE(back.ok()) << back.error().display() << "\n" << *text;
        expect_equal_models(m, *back);
      }
    }
  }
}

}  // namespace
}  // namespace ov::formats
