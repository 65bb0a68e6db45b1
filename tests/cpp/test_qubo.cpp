/*
 * Tests converting between QUBO matrices and models. build_qubo_model turns a row-major n×n
 * matrix, an offset, optional names and a vtype into a minimizing model. The diagonal becomes
 * linear terms, and each off-diagonal pair is summed into one product. extract_qubo goes the other
 * way, building a symmetric matrix over every variable of the model's environment and splitting
 * each product's coefficient in half across both cells. Extraction refuses models that are above
 * quadratic, constrained or not minimizing, and models whose vtypes are mixed or are neither
 * binary nor spin.
 */
#include "formats/qubo/qubo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mps_test_util.hpp"
#include "special_floats.hpp"

namespace ov::formats {
namespace {

using core::Model;
using core::SharedEnvironment;
using core::Vtype;
using testing::add;
using testing::describe;

// Builds a model from a row-major n×n matrix and returns its description, or the error's text when
// building fails.
std::string built(const std::vector<double>& q, std::size_t n, double offset = 0.0,
                  std::optional<std::vector<std::string>> names = std::nullopt,
                  Vtype vtype = Vtype::Binary) {
  std::optional<std::span<const std::string>> view;
  // Names are passed as a span only when given; otherwise the variables come out named x_0, x_1
  // and so on.
  if (names) view = std::span<const std::string>(*names);
  Result<Model> m = build_qubo_model(q, n, offset, view, std::nullopt, vtype);
  return m.ok() ? describe(*m) : m.error().display();
}

TEST(QuboBuild, Cases) {
  EXPECT_EQ(built({}, 0, 2.5), "unnamed|Min|2.5||");
  // Worked example: the diagonal values 1 and 3 become linear terms, and the off-diagonal pair 2 +
  // 4 becomes the single product term 6 x_0 x_1.
  EXPECT_EQ(built({1, 2, 4, 3}, 2), "unnamed|Min|6 x_0 x_1 + x_0 + 3 x_1||x_0 Binary [0, 1]; x_1 Binary [0, 1]; ");
  // The opposite off-diagonal entries cancel to 0 and the zero diagonal adds no terms, so only the
  // variables remain.
  EXPECT_EQ(built({0, 5, -5, 0}, 2), "unnamed|Min|0||x_0 Binary [0, 1]; x_1 Binary [0, 1]; ");
  // With names b and a, the pair 1 + 1 gives 2 b a. The NaN diagonal entry is kept as a term, and
  // the -0.0 offset is not shown.
  EXPECT_EQ(built({2, 1, 1, kNaN}, 2, -0.0, std::vector<std::string>{"b", "a"}, Vtype::Spin),
            "unnamed|Min|2 b a + 2 b + NaN a||b Spin [-1, 1]; a Spin [-1, 1]; ");
  EXPECT_EQ(built({1, 2, 3, 4}, 2, 0.0, std::vector<std::string>{"a"}),
            "number of variable names does not match number of variables: is 1, expected 2");
  EXPECT_EQ(built({1, 2, 3, 4}, 2, 0.0, std::vector<std::string>{"a", "a"}), "variable exists: a");

  // The integer overload builds the same way and also takes a model name.
  const std::vector<std::int64_t> ints = {2};
  Result<Model> m = build_qubo_model(std::span<const std::int64_t>(ints), 1, 0.0, std::nullopt,
                                     std::string("ints"), Vtype::Binary);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(describe(*m), "ints|Min|2 x_0||x_0 Binary [0, 1]; ");

  // Returns the error text for a non-square shape and nothing for a square one.
  EXPECT_EQ(qubo_shape_error(3, 0).value_or(""), "QUBO matrix must be square, is 3x0");
  EXPECT_FALSE(qubo_shape_error(2, 2));
}

// The matrix of a model, row by row: "3 1 / 1 0".
std::string matrix_text(const Qubo& q) {
  std::string out;
  for (std::size_t i = 0; i < q.size; ++i) {
    if (i) out += " / ";
    for (std::size_t j = 0; j < q.size; ++j) {
      if (j) out += ' ';
      out += util::number_text(q.matrix[i * q.size + j]);
    }
  }
  return out;
}

TEST(QuboExtract, MatrixOverTheWholeEnvironment) {
  SharedEnvironment env;
  const auto x = add(env, "x", Vtype::Binary);
  const auto y = add(env, "y", Vtype::Binary);
  add(env, "z", Vtype::Binary);
  Model m = Model::new_(std::string("q"), core::Sense::Min, env);
  m.objective.offset = 1.0;
  m.objective.linear.add(x.index(), 3.0);
  testing::add_product(m.objective, y, x, 2.0);
  const Qubo q = extract_qubo(m).value();
  // The product 2 y x is split evenly over both off-diagonal cells, 1 in each. z gets a row and
  // column of zeros because every environment variable is included, used or not.
  EXPECT_EQ(matrix_text(q), "3 1 0 / 1 0 0 / 0 0 0");
  EXPECT_EQ(q.variable_names, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(q.offset, 1.0);
  EXPECT_EQ(q.vtype, Vtype::Binary);
  EXPECT_EQ(q.name, "q");
}

// x̄ counts as 1 - x: 2 x̄ + 3 x̄ y = 2 - 2x + 3y - 3xy.
TEST(QuboExtract, InvertedBinaryOnItsTwin) {
  SharedEnvironment env;
  const auto x = add(env, "x", Vtype::Binary);
  const auto y = add(env, "y", Vtype::Binary);
  const auto x_bar = x.not_().value();
  Model m = Model::new_(std::nullopt, core::Sense::Min, env);
  m.objective.linear.add(x_bar.index(), 2.0);
  testing::add_product(m.objective, x_bar, y, 3.0);
  const Qubo q = extract_qubo(m).value();
  // Worked example: x's diagonal is -2 and y's is 3. The -3 xy product is halved to -1.5 in each
  // cell, and the constant 2 becomes the offset.
  EXPECT_EQ(matrix_text(q), "-2 -1.5 0 / -1.5 3 0 / 0 0 0");
  EXPECT_EQ(q.offset, 2.0);

  SharedEnvironment lone;
  const auto bar = add(lone, "b", Vtype::InvertedBinary);
  Model m2 = Model::new_(std::nullopt, core::Sense::Min, lone);
  m2.objective.linear.add(bar.index(), 1.0);
  // An inverted binary without a binary twin cannot be rewritten as 1 - x, so it is refused.
  EXPECT_EQ(extract_qubo(m2).error().display(), "invalid inversion: b");
}

TEST(QuboExtract, Refusals) {
  // Two cases break two rules at once, so their texts fix part of the check order: linearity is
  // checked before constraints, and constraints before sense.
  const testing::ModelCase cases[] = {
      {"higher order",
       [](Model& m, const SharedEnvironment& env) {
         m.objective = core::varref::pow(add(env, "x", Vtype::Integer), 3).value();
         m.sense = core::Sense::Max;
       },
       "the model is not linear or quadratic"},
      {"constraint before sense",
       [](Model& m, const SharedEnvironment& env) {
         m.sense = core::Sense::Max;
         testing::add_constraint(m, "c", core::Expression(env), core::Comparator::Le, 1.0);
       },
       "the model is not unconstrained"},
      {"sense", [](Model& m, const SharedEnvironment&) { m.sense = core::Sense::Max; },
       "the model's sense is not Minimize"},
      {"two vtypes",
       [](Model& m, const SharedEnvironment& env) {
         m.objective.linear.add(add(env, "x", Vtype::Binary).index(), 1.0);
         m.objective.linear.add(add(env, "s", Vtype::Spin).index(), 1.0);
       },
       "unexpected Vtype: model's variables must be a single vtype"},
      {"integer",
       [](Model& m, const SharedEnvironment& env) {
         m.objective.linear.add(add(env, "n", Vtype::Integer).index(), 1.0);
       },
       "unexpected Vtype: model's vtype must be binary or spin"},
  };
  for (const auto& c : cases) {
    const Result<Qubo> q = extract_qubo(testing::case_model(c));
    EXPECT_EQ(q.ok() ? "extracted" : q.error().display(), c.expected) << c.what;
  }
}

TEST(QuboRoundTrip, DiagonalAndHalfSums) {
  const std::vector<double> q = {1.5, 2, -7, 0, 0.1, 3, 4, 0.2, -1};
  const Model m = build_qubo_model(q, 3, 4.0, std::nullopt, std::nullopt, Vtype::Spin).value();
  const Qubo back = extract_qubo(m).value();
  // Worked example: pair (0,1) sums 2 + 0 and halves to 1, pair (0,2) sums -7 + 4 and halves to
  // -1.5, and pair (1,2) sums 3 + 0.2 and halves to 1.6. The diagonal and the offset come back
  // unchanged.
  EXPECT_EQ(matrix_text(back), "1.5 1 -1.5 / 1 0.1 1.6 / -1.5 1.6 -1");
  EXPECT_EQ(back.vtype, Vtype::Spin);
  EXPECT_EQ(back.offset, 4.0);
}

}  // namespace
}  // namespace ov::formats
