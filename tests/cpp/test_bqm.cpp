/*
 * Tests build_bqm_model, which makes a model from BQM arrays, and extract_bqm, which takes arrays
 * from an unconstrained model. built renders either the model through describe or the error text,
 * so each build case is one string comparison. A seeded random test checks, bit for bit, that the
 * one-pass quadratic build equals adding pair_product terms one at a time. The extract tests cover
 * the order of variables, a constant objective, the round trip back through the builder, and a
 * table of refused models.
 */
#include "formats/qubo/bqm.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "core/product.hpp"

#include "mps_test_util.hpp"

namespace ov::formats {
namespace {

using core::Model;
using core::SharedEnvironment;
using core::Vtype;
using testing::add;
using testing::describe;

// The five arrays in build_bqm_model's parameter order: linears pairs with linear_indices, and
// quads with rows and cols. The Cases test fills them in this order by aggregate initialization.
struct Arrays {
  std::vector<double> linears;
  std::vector<std::uint64_t> linear_indices;
  std::vector<double> quads;
  std::vector<std::uint64_t> rows;
  std::vector<std::uint64_t> cols;
};

std::string built(std::vector<std::string> names, Vtype vtype, const Arrays& a,
                  double offset = 0.0) {
  Result<Model> m = build_bqm_model(names, vtype, offset, a.linears, a.linear_indices, a.quads,
                                    a.rows, a.cols, std::nullopt);
  return m.ok() ? describe(*m) : m.error().display();
}

TEST(BqmBuild, Cases) {
  const std::vector<std::string> ab = {"a", "b"};
  const std::string bin = "|a Binary [0, 1]; b Binary [0, 1]; ";
  // With no names and offset 1.5, the model is "unnamed" and its objective is only the constant.
  EXPECT_EQ(built({}, Vtype::Binary, {}, 1.5), "unnamed|Min|1.5||");
  // Both linear biases go to index 0 and add up: 1.5 + 2.5 = 4 on a. b is still listed as a
  // variable.
  EXPECT_EQ(built(ab, Vtype::Binary, {{1.5, 2.5}, {0, 0}, {}, {}, {}}), "unnamed|Min|4 a|" + bin);
  // The pair row 1, column 0 is rendered "3 a b", with the lower-index variable first.
  EXPECT_EQ(built(ab, Vtype::Binary, {{}, {}, {3}, {1}, {0}}), "unnamed|Min|3 a b|" + bin);
  // The square a*a on a binary variable becomes the linear term 2 a, since a^2 = a.
  EXPECT_EQ(built(ab, Vtype::Binary, {{}, {}, {2}, {0}, {0}}), "unnamed|Min|2 a|" + bin);
  // For spin, a^2 = 1, so the square joins the constant: the objective is 2.
  EXPECT_EQ(built(ab, Vtype::Spin, {{}, {}, {2}, {0}, {0}}),
            "unnamed|Min|2||a Spin [-1, 1]; b Spin [-1, 1]; ");
  EXPECT_EQ(built(ab, Vtype::Integer, {{}, {}, {2}, {0}, {0}}),
            "unnamed|Min|2 a^2||a Integer [0, inf]; b Integer [0, inf]; ");
  EXPECT_EQ(built(ab, Vtype::Binary, {{1}, {2}, {}, {}, {}}), "index out of bounds: 2, is 2");
  // Index 2^63 is reported in full. The index is checked as a 64-bit value, so it cannot wrap to a
  // valid 32-bit index.
  EXPECT_EQ(built(ab, Vtype::Binary, {{}, {}, {1}, {0}, {std::uint64_t{1} << 63}}),
            "index out of bounds: 9223372036854775808, is 2");
  EXPECT_EQ(built({"a", "a"}, Vtype::Binary, {}), "variable exists: a");

  // The argument order is linears, linear_indices, quads, quads rows, quads_cols. The first
  // mismatched pair is named, and a consistent set yields no message.
  EXPECT_EQ(bqm_length_error(3, 2, 0, 0, 0).value_or(""),
            "BQM arrays linears and linear_indices differ in length: 3 and 2");
  EXPECT_EQ(bqm_length_error(1, 1, 2, 2, 1).value_or(""),
            "BQM arrays quads and quads_cols differ in length: 2 and 1");
  EXPECT_FALSE(bqm_length_error(1, 1, 2, 2, 2));
}

// The quadratic part is built in one pass; it must equal adding the terms one
// by one in array order: the same rows and columns, the same sums bit for bit
// (cancelled pairs stay as 0.0), squares by the vtype's rule.
TEST(BqmBuild, MatchesAddingTermByTerm) {
  for (Vtype vtype : {Vtype::Binary, Vtype::Spin, Vtype::Integer}) {
    std::vector<std::string> names;
    // There are fourteen names, a..n. Random rows and columns stay within 0..11, so indices 12 and
    // 13 are used only by the cancelling pair.
    for (char c = 'a'; c <= 'n'; ++c) names.emplace_back(1, c);
    std::mt19937_64 rng(vtype == Vtype::Spin ? 1 : 2);
    std::vector<double> quads;
    std::vector<std::uint64_t> rows, cols;
    for (int k = 0; k < 600; ++k) {
      rows.push_back(rng() % 12);
      cols.push_back(rng() % 12);
      const int pick = static_cast<int>(rng() % 8);
      // Signed zeros and ±0.1 exercise inexact sums and the sign of zero, which the bitwise
      // comparison below tells apart.
      quads.push_back(pick == 0 ? 0.0 : pick == 1 ? -0.0 : pick == 2 ? 0.1 : pick == 3 ? -0.1
                                                        : static_cast<double>(rng() % 1000) / 7.0);
    }
    // The pair (12, 13) with +1 and (13, 12) with -1 sum to 0 under one unordered pair. The check
    // at the end expects that entry to stay.
    rows.push_back(12), cols.push_back(13), quads.push_back(1.0);  // a pair that cancels
    rows.push_back(13), cols.push_back(12), quads.push_back(-1.0);
    const Model built =
        build_bqm_model(names, vtype, 0.0, {}, {}, quads, rows, cols, std::nullopt).value();

    Model reference = Model::with_new_environment(std::nullopt);
    for (const std::string& n : names) add(reference.environment_id, n, vtype);
    // pair_product needs the Environment to apply each vtype's rule for squares.
    reference.environment_id.read([&](const core::Environment& e) {
      for (std::size_t k = 0; k < quads.size(); ++k)
        reference.objective.add_product(core::pair_product(e, static_cast<std::uint32_t>(rows[k]),
                                                           static_cast<std::uint32_t>(cols[k]), quads[k]));
    });

    const core::Expression& a = built.objective;
    const core::Expression& b = reference.objective;
    // bit_cast compares bit patterns, so 0.0 and -0.0 count as different.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.offset), std::bit_cast<std::uint64_t>(b.offset));
    ASSERT_EQ(a.linear.entries().size(), b.linear.entries().size());
    for (std::size_t i = 0; i < a.linear.entries().size(); ++i) {
      EXPECT_EQ(a.linear.entries()[i].idx, b.linear.entries()[i].idx);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.linear.entries()[i].bias),
                std::bit_cast<std::uint64_t>(b.linear.entries()[i].bias));
    }
    ASSERT_EQ(a.quadratic.has_value(), b.quadratic.has_value());
    // When neither objective has a quadratic part, nothing is left to compare for this vtype.
    if (!a.quadratic) continue;
    ASSERT_EQ(a.quadratic->rows().size(), b.quadratic->rows().size());
    for (std::size_t r = 0; r < a.quadratic->rows().size(); ++r) {
      const auto& ra = a.quadratic->rows()[r];
      const auto& rb = b.quadratic->rows()[r];
      EXPECT_EQ(ra.idx, rb.idx);
      ASSERT_EQ(ra.neighborhood.entries().size(), rb.neighborhood.entries().size());
      for (std::size_t c = 0; c < ra.neighborhood.entries().size(); ++c) {
        EXPECT_EQ(ra.neighborhood.entries()[c].idx, rb.neighborhood.entries()[c].idx);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(ra.neighborhood.entries()[c].bias),
                  std::bit_cast<std::uint64_t>(rb.neighborhood.entries()[c].bias));
      }
    }
    // The last row is index 12 with one neighbour: the cancelled pair is kept as a 0.0 entry, and
    // 13 has no row of its own.
    ASSERT_EQ(a.quadratic->rows().back().idx, 12u);
    EXPECT_EQ(a.quadratic->rows().back().neighborhood.entries().size(), 1u);
  }
}

// y is used first (linear) and x only in the product, so names are y then x. The unused variable
// is left out.
TEST(BqmExtract, UsedVariablesInOrderOfFirstOccurrence) {
  SharedEnvironment env;
  const auto x = add(env, "x", Vtype::Binary);
  const auto y = add(env, "y", Vtype::Binary);
  add(env, "unused", Vtype::Binary);
  Model m = Model::new_(std::nullopt, core::Sense::Min, env);
  m.objective.linear.add(y.index(), 1.0);
  testing::add_product(m.objective, x, y, 2.0);
  const Bqm b = extract_bqm(m).value();
  EXPECT_EQ(b.names, (std::vector<std::string>{"y", "x"}));
  // x has no linear term, so its entry is 0.0.
  EXPECT_EQ(b.linear, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(b.quadratic, (std::vector<double>{2.0}));
  // Positions index into names: x is position 1, y position 0.
  EXPECT_EQ(b.first, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(b.second, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(b.offset, 0.0);
  EXPECT_EQ(b.vtype, Vtype::Binary);

  // Fed back, the arrays rebuild the same objective.
  const std::vector<std::uint64_t> positions = {0, 1};
  // positions 0 and 1 put each linear bias back on its own name. The rebuilt model has a new
  // environment, so it is compared by variable name.
  const Model back = build_bqm_model(b.names, b.vtype, b.offset, b.linear, positions, b.quadratic,
                                     b.first, b.second, std::nullopt)
                         .value();
  EXPECT_TRUE(back.objective.matches_by_name(m.objective).value());
}

// With no variable used, the reported vtype is Binary even though the only variable is Spin.
TEST(BqmExtract, ConstantObjectiveIsBinaryWithoutVariables) {
  SharedEnvironment env;
  add(env, "unused", Vtype::Spin);
  Model m = Model::new_(std::nullopt, core::Sense::Min, env);
  m.objective.offset = 5;
  const Bqm b = extract_bqm(m).value();
  EXPECT_EQ(b.offset, 5.0);
  EXPECT_EQ(b.vtype, Vtype::Binary);
  EXPECT_TRUE(b.names.empty() && b.linear.empty() && b.quadratic.empty());
}

TEST(BqmExtract, Refusals) {
  // Each case changes an empty Min model named "m" over a fresh environment.
  const testing::ModelCase cases[] = {
      {"two vtypes",
       [](Model& m, const SharedEnvironment& env) {
         m.objective.linear.add(add(env, "x", Vtype::Binary).index(), 1.0);
         m.objective.linear.add(add(env, "s", Vtype::Spin).index(), 1.0);
       },
       "unexpected Vtype: variables have different vtypes"},
      {"integer",
       [](Model& m, const SharedEnvironment& env) {
         m.objective.linear.add(add(env, "n", Vtype::Integer).index(), 1.0);
       },
       "unexpected Vtype: vtype is not Vtype.BINARY or Vtype.SPIN"},
      {"inverted binary",
       [](Model& m, const SharedEnvironment& env) {
         const auto x = add(env, "x", Vtype::Binary);
         m.objective.linear.add(x.index(), 1.0);
         // The negated variable is refused with the same message as an integer variable.
         m.objective.linear.add(x.not_().value().index(), 1.0);
       },
       "unexpected Vtype: vtype is not Vtype.BINARY or Vtype.SPIN"},
      {"constraint before sense",
       [](Model& m, const SharedEnvironment& env) {
         // The model is both Max and constrained, and the expected message is the constraint one,
         // so that refusal is the one reported.
         m.sense = core::Sense::Max;
         testing::add_constraint(m, "c", core::Expression(env), core::Comparator::Le, 1.0);
       },
       "the model is not unconstrained"},
  };
  for (const auto& c : cases) {
    const Result<Bqm> b = extract_bqm(testing::case_model(c));
    // The case's label is printed when the texts differ.
    EXPECT_EQ(b.ok() ? "extracted" : b.error().display(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace ov::formats
