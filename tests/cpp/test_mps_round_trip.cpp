/*
 * Builds models, writes each one with write_mps, reads the text back with read_mps and compares
 * the two with difference, which returns the first mismatch as a short label or "" when there is
 * none. random_model seeds a 64-bit Mersenne Twister, so each seed gives the same model on every
 * run. It cycles 24 variables through eight vtype and bound kinds and builds twelve constraints
 * from random linear and quadratic terms. The generated test walks seeds 1 to 40. SpecialCases
 * builds one model from forms the generator rarely draws. On a mismatch the written text is
 * printed next to the label.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "formats/mps/mps_reader.hpp"
#include "formats/mps/mps_writer.hpp"
#include "mps_test_util.hpp"

namespace ov::formats {
namespace {

using core::Comparator;
using core::Expression;
using core::Model;
using core::SharedEnvironment;
using core::Vtype;
using testing::add;
using testing::between;

// The first difference between a model and the model read back from its
// text, or "": same name, sense, objective and constraints (in order, terms
// matched by name, right-hand sides bit for bit), and the variables of the
// original's terms with the same vtype and bounds, and no others.
std::string difference(const Model& a, const Model& b) {
  if (a.name != b.name) return "name " + b.name;
  if (a.sense != b.sense) return "sense";
  // Terms are compared by variable name, not index, so the check does not depend on how the reader
  // numbers the variables it creates.
  if (!a.objective.matches_by_name(b.objective).value()) return "objective " + testing::describe(b);
  if (a.constraints.size() != b.constraints.size()) return "constraint count";
  for (std::size_t k = 0; k < a.constraints.size(); ++k) {
    const auto& [name, ca] = a.constraints.at_position(k);
    const auto& [name_b, cb] = b.constraints.at_position(k);
    // Checks both the map key and the name stored in b's Constraint, so a key that disagrees with
    // the stored name is reported here.
    if (name != name_b || cb.name != name_b) return "constraint name " + name_b;
    if (ca.comparator != cb.comparator) return "comparator of " + name;
    // Compares bit patterns: -0.0 == 0.0 holds under ==, but memcmp sees the differing sign bit,
    // so a right-hand side of -0.0 must come back as -0.0.
    if (std::memcmp(&ca.rhs, &cb.rhs, sizeof(double)) != 0) return "rhs of " + name;
    if (!ca.lhs.matches_by_name(cb.lhs).value()) return "lhs of " + name;
  }
  // Only variables that appear in a's terms are expected. The count check together with the lookup
  // of each name means b holds exactly these variables.
  const std::vector<std::string> used = a.used_variables().value();
  if (used.size() != b.environment_id.num_variables()) return "variable count";
  for (const std::string& name : used) {
    const core::VarRef va = a.environment_id.get_variable(name).value();
    const Result<core::VarRef> vb = b.environment_id.get_variable(name);
    if (!vb.ok()) return "missing " + name;
    if (va.vtype().value() != vb->vtype().value()) return "vtype of " + name;
    if (!(va.bounds().value() == vb->bounds().value())) return "bounds of " + name;
  }
  return "";
}

// A random model over every kind of variable the format holds, with
// full-precision, whole, tiny and huge coefficients, linear and quadratic
// terms in the objective and the constraints.
Model random_model(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  // pick(n) gives a value from 0 to n-1.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::uniform_real_distribution<double> uniform(-100.0, 100.0);
  auto coefficient = [&]() {
    // Case 0 is a whole number from -20 to 20 (pick(41) is 0..40, minus 20). Case 1 has magnitude
    // at most 1e-19, case 2 at most 1e23. Cases 3 and 4 are plain uniform draws, so three draws in
    // five are full-precision values.
    switch (pick(5)) {
      case 0: return static_cast<double>(static_cast<int>(pick(41)) - 20);
      case 1: return uniform(rng) * 1e-21;
      case 2: return uniform(rng) * 1e21;
      default: return uniform(rng);
    }
  };

  SharedEnvironment env;
  std::vector<core::VarRef> vars;
  for (int i = 0; i < 24; ++i) {
    // The first letter cycles through a, b, c, X, Y, Z: i = 7 gives "b_v7". Mixed case means byte
    // order, with upper case first, differs from a case-blind order.
    const std::string name = std::string(1, "abcXYZ"[i % 6]) + "_v" + std::to_string(i);
    // Eight kinds over 24 variables, so each kind appears three times.
    switch (i % 8) {
      case 0: vars.push_back(add(env, name, Vtype::Binary)); break;
      case 1: vars.push_back(add(env, name, Vtype::Integer, between(0.0, 20.0))); break;
      case 2: vars.push_back(add(env, name, Vtype::Integer, between(-5.0, std::nullopt))); break;
      case 3: vars.push_back(add(env, name, Vtype::Integer, between(std::nullopt, 7.0))); break;
      case 4: vars.push_back(add(env, name, Vtype::Real)); break;
      case 5: vars.push_back(add(env, name, Vtype::Real, between(-10.5, 10.5))); break;
      case 6: vars.push_back(add(env, name, Vtype::Real, between(std::nullopt, std::nullopt))); break;
      // Lower bound equal to upper bound gives a fixed variable.
      default: vars.push_back(add(env, name, Vtype::Real, between(2.0, 2.0))); break;
    }
  }
  auto random_terms = [&](Expression& e, int linear, int quadratic) {
    // Indices are drawn with replacement, so one variable can appear in several terms of the same
    // expression.
    for (int k = 0; k < linear; ++k) e.linear.add(vars[pick(vars.size())].index(), coefficient());
    for (int k = 0; k < quadratic; ++k) {
      const auto& x = vars[pick(vars.size())];
      const auto& y = vars[pick(vars.size())];
      // Squares of binary variables are linear by the product rules.
      if (x.index() == y.index() && x.vtype().value() == Vtype::Binary) continue;
      testing::add_product(e, x, y, coefficient());
    }
  };

  // Odd seeds maximize and even seeds minimize.
  Model m = Model::new_("random " + std::to_string(seed), seed % 2 ? core::Sense::Max : core::Sense::Min,
                        env);
  random_terms(m.objective, 12, 6);
  // In two draws out of three the objective gets a random constant; otherwise it stays 0.0.
  m.objective.offset = pick(3) ? coefficient() : 0.0;
  for (int r = 0; r < 12; ++r) {
    Expression lhs(env);
    // Each row gets 1 to 6 linear terms and 0 to 2 quadratic draws, some of which the
    // binary-square rule skips.
    random_terms(lhs, 1 + static_cast<int>(pick(6)), static_cast<int>(pick(3)));
    // Rows cycle Le, Ge, Eq: row_0 is Le, row_1 Ge, row_2 Eq, row_3 Le again.
    const Comparator cmp = r % 3 == 0 ? Comparator::Le : r % 3 == 1 ? Comparator::Ge : Comparator::Eq;
    testing::add_constraint(m, "row_" + std::to_string(r), std::move(lhs), cmp, coefficient());
  }
  return m;
}

TEST(MpsRoundTrip, GeneratedModelsReadBackEqual) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const Model m = random_model(seed);
    const Result<std::string> text = write_mps(m);
    // ASSERT ends the test here, because dereferencing a failed Result below would not be
    // meaningful.
    ASSERT_TRUE(text.ok()) << text.error().display();
    const Result<Model> back = read_mps(*text);
    ASSERT_TRUE(back.ok()) << back.error().display() << "\n" << *text;
    EXPECT_EQ(difference(m, *back), "") << *text;
  }
}

// The forms the writer supplies for cases a random model rarely meets.
TEST(MpsRoundTrip, SpecialCases) {
  SharedEnvironment env;
  // q appears only in a quadratic term, so its column, Integer vtype and bounds come only from
  // what the writer emits for variables that have no linear term.
  const auto only_quadratic = add(env, "q", Vtype::Integer, between(-3.0, 3.0));
  const auto x = add(env, "x", Vtype::Real);
  // Two blanks in a row must come back as part of the name.
  Model m = Model::new_(std::string("with  blanks"), core::Sense::Min, env);
  testing::add_product(m.objective, only_quadratic, x, 1.5);
  Expression e(env);
  e.linear.add(x.index(), 1e-20);
  // The row takes the name OBJ, which the writer also uses for the objective row. The rhs -0.0
  // tests the sign of zero, and 1e-20 tests a long plain decimal.
  testing::add_constraint(m, "OBJ", std::move(e), Comparator::Le, -0.0);
  Expression f(env);
  // A square in a constraint goes to QCMATRIX without doubling, so 1e300 is written as it stands.
  testing::add_product(f, only_quadratic, only_quadratic, 1e300);
  // The row name holds bytes past 0x7f. 1e23 is written as its full 23-digit value and must read
  // back bit for bit.
  testing::add_constraint(m, "r\xC3\xA9", std::move(f), Comparator::Ge, 1e23);

  const Result<std::string> text = write_mps(m);
  ASSERT_TRUE(text.ok());
  const Result<Model> back = read_mps(*text);
  ASSERT_TRUE(back.ok()) << back.error().display();
  EXPECT_EQ(difference(m, *back), "") << *text;
}

}  // namespace
}  // namespace ov::formats
