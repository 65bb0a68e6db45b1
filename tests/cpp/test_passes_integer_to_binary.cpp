/*
 * Tests the expansion of bounded integer variables into weighted binaries plus a constant offset,
 * and the backward mapping that rebuilds integer columns from binary samples. `binary_weights`
 * sets the weights for a range `upper - lower`. `integer_to_binary` rewrites the model and
 * records, for each integer, the binary weights and offset that `integer_to_binary_backward` later
 * needs to recombine samples and merge rows that become equal.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "core/solution.hpp"
#include "pass_test_util.hpp"
#include "passes/integer_to_binary/integer_to_binary.hpp"

namespace {

using namespace ov::passes;
using namespace ov::passes::testing;
using ov::core::ColumnKind;
using ov::core::SampleColumn;
using ov::core::Solution;

using Weights = std::vector<std::int64_t>;

// The weights are powers of two, with the last one cut so the sum equals the range. For example,
// 10 gives 1 + 2 + 4 = 7 with 3 left over, so the weights are {1, 2, 4, 3}. A range of 0 needs no
// binaries, and the sums stay exact up to 2^54 - 1.
TEST(BinaryWeights, AddUpToTheRange) {
  const std::pair<std::uint64_t, Weights> cases[] = {
      {0, {}},           {1, {1}},          {2, {1, 1}},          {3, {1, 2}},
      {4, {1, 2, 1}},    {5, {1, 2, 2}},    {7, {1, 2, 4}},       {10, {1, 2, 4, 3}},
  };
  for (const auto& [range, weights] : cases) EXPECT_EQ(binary_weights(range), weights) << range;
  for (std::uint64_t range : {std::uint64_t{1} << 53, (std::uint64_t{1} << 54) - 1}) {
    const Weights w = binary_weights(range);
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), std::uint64_t{0}), range);
    EXPECT_GT(w.back(), 0);
  }
}

// Runs the pass on a lone integer x with objective x. It returns the rewritten objective, x's
// offset and its binary weights, or the error text if the pass fails.
std::string expand(double lower, double upper) {
  Model m = Model::with_new_environment(std::nullopt);
  add(m, "x", Vtype::Integer, std::pair{lower, upper});
  m.objective = linear(m, {{"x", 1.0}});
  auto artifact = integer_to_binary(m);
  if (!artifact.ok()) return artifact.error().display();
  std::string out = text(m.objective) + " | offset " +
                    std::to_string(*artifact.value().offsetmap.find_ptr("x")) + " |";
  for (const auto& [name, w] : *artifact.value().varmap.find_ptr("x")) {
    out += " " + name + ":" + std::to_string(w);
  }
  return out;
}

// For [-3, 7] the range is 10, so the weights are {1, 2, 4, 3} and the lower bound -3 becomes the
// offset. For [4, 4] there are no binaries, so the objective is just the constant 4. Bounds of
// ±2^53 are still accepted, and only the first four terms of that case are compared.
TEST(IntegerToBinary, Expansions) {
  EXPECT_EQ(expand(0, 7), "x_b0 + 2 x_b1 + 4 x_b2 | offset 0 | x_b0:1 x_b1:2 x_b2:4");
  EXPECT_EQ(expand(-3, 7),
            "x_b0 + 2 x_b1 + 4 x_b2 + 3 x_b3 - 3 | offset -3 | x_b0:1 x_b1:2 x_b2:4 x_b3:3");
  EXPECT_EQ(expand(5, 6), "x_b0 + 5 | offset 5 | x_b0:1");
  EXPECT_EQ(expand(4, 4), "4 | offset 4 |");
  EXPECT_EQ(expand(-9007199254740992.0, 9007199254740992.0).substr(0, 31),
            "x_b0 + 2 x_b1 + 4 x_b2 + 8 x_b3");
}

// Each unbounded side is reported separately. A bound of 2^54 is beyond the 2^53 limit, whereas
// ±2^53 expanded above.
TEST(IntegerToBinary, Refusals) {
  const std::string head = "external: transformation 'integer-to-binary' failed: ";
  auto refuse = [](ov::core::LazyBounds bounds) {
    Model m = Model::with_new_environment(std::nullopt);
    (void)m.environment_id.add_variable("x", Vtype::Integer, bounds).value();
    auto r = integer_to_binary(m);
    return r.ok() ? std::string("ok") : r.error().display();
  };
  using ov::core::LazyBound;
  EXPECT_EQ(refuse({LazyBound::unlimited(), LazyBound::of(10)}),
            head + "Integer variable 'x' cannot be unbounded at lower for this pass.");
  EXPECT_EQ(refuse({LazyBound::unlimited(), LazyBound::unlimited()}),
            head + "Integer variable 'x' cannot be unbounded at lower and upper for this pass.");
  EXPECT_EQ(refuse({LazyBound::of(0), LazyBound::unlimited()}),
            head + "Integer variable 'x' cannot be unbounded at upper for this pass.");
  EXPECT_EQ(refuse({LazyBound::of(0), LazyBound::of(18014398509481984.0)}),
            head + "Integer variable 'x' has a bound beyond 2^53 in magnitude; its values cannot "
                   "be expanded exactly.");
}

// n is expanded first. x then fails because the name "x_b0" is already taken. n's expansion is not
// rolled back, and x stays in the objective.
TEST(IntegerToBinary, EarlierVariablesStayExpandedOnFailure) {
  Model m = Model::with_new_environment(std::nullopt);
  add(m, "n", Vtype::Integer, std::pair{0.0, 3.0});
  add(m, "x", Vtype::Integer, std::pair{0.0, 1.0});
  add(m, "x_b0", Vtype::Binary);
  m.objective = linear(m, {{"n", 1.0}, {"x", 1.0}});
  auto r = integer_to_binary(m);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "external: variable exists: x_b0");
  EXPECT_EQ(text(m.objective), "x + n_b0 + 2 n_b1");
}

// u is expanded even though nothing refers to it, while the real r gets no entry. The count of 4
// is u, r and the two binaries for u's range of 3.
TEST(IntegerToBinary, UnusedVariablesAreExpandedToo) {
  Model m = Model::with_new_environment(std::nullopt);
  add(m, "u", Vtype::Integer, std::pair{0.0, 3.0});
  add(m, "r", Vtype::Real);
  auto r = integer_to_binary(m);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().varmap.size(), 1u);
  EXPECT_EQ(m.environment_id.num_variables(), 4u);
}

// The artifact for x in [0, 2]: two binaries of weight 1 each, with offset 0.
ov::passes::IntegerToBinaryArtifact x_in_0_2() {
  ov::passes::IntegerToBinaryArtifact a;
  ov::passes::WeightMap w;
  w.emplace("x_b0", 1);
  w.emplace("x_b1", 1);
  a.varmap.emplace("x", std::move(w));
  a.offsetmap.emplace("x", 0);
  return a;
}

// The "x" column of 9.0 stands for whatever the transformed solution holds under the integer's own
// name; the backward mapping must replace it with values rebuilt from the two bits.
Solution two_bits(std::vector<double> b0, std::vector<double> b1, std::vector<std::uint64_t> counts) {
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Real, std::vector<double>(b0.size(), 9.0)});
  s.samples.insert("x_b0", SampleColumn{ColumnKind::Binary, std::move(b0)});
  s.samples.insert("x_b1", SampleColumn{ColumnKind::Binary, std::move(b1)});
  s.counts = std::move(counts);
  return s;
}

// The rows (1, 0) and (0, 1) both rebuild to x = 1, so they merge into one Integer row with count
// 2 + 3 = 5.
TEST(IntegerToBinaryBackward, RebuildsAndMerges) {
  auto mapped = integer_to_binary_backward(x_in_0_2(), two_bits({1, 0}, {0, 1}, {2, 3}));
  ASSERT_TRUE(mapped.ok());
  const Solution& s = mapped.value();
  EXPECT_EQ(ov::core::sample_variable_names(s.samples), (std::vector<std::string>{"x"}));
  EXPECT_EQ(s.samples.find("x")->kind, ColumnKind::Integer);
  EXPECT_EQ(s.samples.find("x")->values, (std::vector<double>{1.0}));
  EXPECT_EQ(s.counts, (std::vector<std::uint64_t>{5}));
}

TEST(IntegerToBinaryBackward, AVariableWithoutAnyOfItsBinariesIsLeftOut) {
  // The binaries of an integer that the model does not use are in no
  // solution of the transformed model: such an integer gets no column.
  Solution none = two_bits({1, 0}, {0, 1}, {2, 3});
  (void)none.samples.remove("x");
  (void)none.samples.remove("x_b0");
  (void)none.samples.remove("x_b1");
  // With x and both of its binaries removed, only y is left; its two equal rows merge into one
  // with count 5.
  none.samples.insert("y", SampleColumn{ColumnKind::Binary, {1, 1}});
  auto mapped = integer_to_binary_backward(x_in_0_2(), none);
  ASSERT_TRUE(mapped.ok()) << mapped.error().display();
  EXPECT_EQ(ov::core::sample_variable_names(mapped.value().samples), (std::vector<std::string>{"y"}));
  EXPECT_EQ(mapped.value().counts, (std::vector<std::uint64_t>{5}));
}

// Missing only one of x's binaries is an error, unlike missing all of them. A 0.5 in a binary
// column is rejected, and so is an artifact that has weights but no offset for x.
TEST(IntegerToBinaryBackward, Failures) {
  Solution missing = two_bits({1}, {0}, {1});
  (void)missing.samples.remove("x_b1");
  EXPECT_EQ(integer_to_binary_backward(x_in_0_2(), missing).error().display(),
            "external: backward 'orvo_model::integer-to-binary' failed: No entry for variable "
            "'x_b1' in solution.");
  EXPECT_EQ(integer_to_binary_backward(x_in_0_2(), two_bits({0.5}, {0}, {1})).error().display(),
            "external: sample contains incompatible variable assignments");
  auto no_offset = x_in_0_2();
  no_offset.offsetmap.clear();
  EXPECT_FALSE(integer_to_binary_backward(no_offset, two_bits({1}, {0}, {1})).ok());
}

}  // namespace
