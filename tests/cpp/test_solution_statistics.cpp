/*
 * Checks the statistics helpers over a Solution: a total order on doubles, a closeness test
 * against the best value, expectation and temperature-weighted means, CVaR, the feasibility ratio,
 * the most-violated constraint and the indices of the best samples. Most helpers read obj_values
 * or raw_energies through ValueSource and return a Result. A bad argument or a missing field
 * yields a Computation error whose displayed text is fixed exactly. The cases stress NaN of either
 * sign, signed zero, infinities, mismatched list lengths and counts whose sum passes 2^64.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/solution_statistics.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;

// 2^-52, the gap between 1.0 and the next double, used as the tolerance unit in the closeness and
// best-sample cases.
constexpr double kEps = 0x1p-52;

// The same values go to the real column, obj_values and raw_energies, so ValueSource::Obj and
// ValueSource::Raw see identical data.
Solution with(std::vector<double> values, std::vector<std::uint64_t> counts) {
  Solution s;
  s.samples.insert_real_column("x", values);
  s.counts = std::move(counts);
  s.obj_values = values;
  s.raw_energies = std::move(values);
  return s;
}

// Equality alone cannot tell -0.0 from 0.0 and never matches NaN, so NaN is matched by isnan and
// other values also compare the sign bit.
void expect_same(double got, double want) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else {
    EXPECT_EQ(got, want);
    EXPECT_EQ(std::signbit(got), std::signbit(want));
  }
}

std::string error_text(const ov::CoreError& e) { return e.display(); }

TEST(TotalOrder, RanksEveryClassOfFloat) {
  // Listed in strictly increasing key order: negative NaN lowest, positive NaN highest, and -0.0
  // strictly below 0.0.
  const double ordered[] = {std::copysign(kNaN, -1.0), -kInf, -1.0, -0x1p-1074, -0.0, 0.0, 0x1p-1074, 1.0, kInf, kNaN};
  // Only adjacent pairs are compared; transitivity of < covers every other pair.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(total_order_key(ordered[i]), total_order_key(ordered[i + 1]));
  }
}

TEST(CloseToBest, AbsoluteRelativeAndNaN) {
  struct Case {
    double v, b;
    bool close;
  };
  // Near 1e20 adjacent doubles are 16384 apart, well inside the relative allowance of about 1e20 *
  // 2^-52, roughly 22204, while four epsilons relative is outside it; near zero an absolute gap of
  // one kEps passes and two fail.
  const Case cases[] = {
      {1.0, 1.0, true},
      {1.0 + kEps, 1.0, true},          // exactly 2^-52 apart
      {1.0 + 2 * kEps, 1.0, false},
      {0.0, kEps, true},                // absolute test near zero
      {0.0, 2 * kEps, false},
      {1e20, 1e20 + 16384.0, true},     // relative test for large values
      {1e20, 1e20 * (1 + 4 * kEps), false},
      {kNaN, 1.0, false},
      {1.0, kNaN, false},
      {kNaN, kNaN, false},
      {kInf, kInf, true},               // an infinity matches only itself
      {-kInf, -kInf, true},
      {1.7976931348623157e308, kInf, false},
      {kInf, -1.7976931348623157e308, false},
      {kInf, -kInf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + " " + std::to_string(c.b));
    EXPECT_EQ(close_to_best(c.v, c.b), c.close);
  }
}

TEST(Statistics, WeightedMeans) {
  struct Case {
    std::vector<double> values;
    std::vector<std::uint64_t> counts;
    double beta;
    double expectation, weighted;
  };
  // Numbers fit weights count·exp(-beta·value): with beta ln 3, values 0 and 1 weigh 1 and 1/3,
  // giving (0 + 1/3) / (4/3) = 0.25. The plain mean of {1,3} with counts {1,3} is (1 + 9) / 4 =
  // 2.5. At beta 1000, exp(-1e6) is 0, so 0/0 gives NaN.
  const Case cases[] = {
      {{1.0, 3.0}, {1, 3}, 0.0, 2.5, 2.5},
      {{1.0, 3.0}, {1, 3}, -0.0, 2.5, 2.5},
      {{1.0, 3.0, 100.0}, {1, 3}, 0.0, 2.5, 2.5},  // only min(lengths) samples
      {{}, {}, 1.0, kNaN, kNaN},
      {{1.0, 2.0}, {0, 0}, 1.0, kNaN, kNaN},
      {{1000.0, 1001.0}, {1, 1}, 1000.0, 1000.5, kNaN},  // every weight underflows
      {{0.0, 1.0}, {1, 1}, std::log(3.0), 0.5, 0.25},
      // beta 0: every weight is the count, also for an infinite value.
      {{kInf, 1.0}, {1, 3}, 0.0, kInf, kInf},
      {{-kInf, 1.0}, {1, 3}, -0.0, -kInf, -kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values.size());
    const Solution s = with(c.values, c.counts);
    expect_same(expectation_value(s, ValueSource::Obj).value(), c.expectation);
    const double w = temperature_weighted(s, c.beta, ValueSource::Raw).value();
    // NaN and infinities are compared by class or exactly, finite results within 1e-15 because exp
    // and log round.
    if (std::isnan(c.weighted)) {
      EXPECT_TRUE(std::isnan(w));
    } else if (std::isinf(c.weighted)) {
      EXPECT_EQ(w, c.weighted);
    } else {
      EXPECT_NEAR(w, c.weighted, 1e-15);
    }
  }
}

TEST(Statistics, CvarTakesTheSmallestInTotalOrder) {
  struct Case {
    std::vector<double> values;
    double alpha;
    double mean;
  };
  // CVaR averages the smallest values in total order: alpha 2/3 of {3, NaN, 1} keeps 1 and 3, mean
  // 2; a tiny alpha still keeps one value; alpha 1/3 with a negative NaN keeps only that NaN.
  const Case cases[] = {
      {{3.0, 1.0, 2.0}, 1.0, 2.0},
      {{5.0, 4.0, 3.0, 2.0, 1.0}, 1e-300, 1.0},   // k = 1
      {{3.0, kNaN, 1.0}, 1.0, kNaN},
      {{3.0, kNaN, 1.0}, 2.0 / 3.0, 2.0},        // NaN ranks above every number
      {{3.0, -kNaN, 1.0}, 1.0 / 3.0, -kNaN},     // negative NaN below every number
      {{0.0, -0.0}, 0.5, -0.0},                  // -0.0 ranks below 0.0
      {{}, 0.5, kNaN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    // Every count is 7, so equal counts leave the expected means unchanged.
    Solution s = with(c.values, std::vector<std::uint64_t>(c.values.size(), 7));
    expect_same(cvar(s, c.alpha, ValueSource::Obj).value(), c.mean);
  }
}

TEST(Statistics, RefusedArguments) {
  const Solution s = with({1.0}, {1});
  Solution none;
  struct Case {
    ov::Result<double> got;
    std::string text;
  };
  // none with a NaN beta or alpha 1.5 reports the argument, not the missing field, so arguments
  // are checked before field presence.
  const Case cases[] = {
      {temperature_weighted(s, -1.0, ValueSource::Obj), "beta needs to be >= 0, is -1"},
      {temperature_weighted(s, kInf, ValueSource::Obj), "beta needs to be >= 0, is inf"},
      {temperature_weighted(none, kNaN, ValueSource::Obj), "beta needs to be >= 0, is NaN"},
      {cvar(s, 0.0, ValueSource::Obj), "alpha not in (0, 1], is 0"},
      {cvar(s, -0.0, ValueSource::Obj), "alpha not in (0, 1], is -0"},
      {cvar(none, 1.5, ValueSource::Obj), "alpha not in (0, 1], is 1.5"},
      {expectation_value(none, ValueSource::Raw), "Field 'raw_energies' not evaluated."},
      {temperature_weighted(none, 1.0, ValueSource::Obj), "Field 'obj_values' not evaluated."},
      {cvar(none, 0.5, ValueSource::Obj), "Field 'obj_values' not evaluated."},
      {feasibility_ratio(none), "feasible is not set."},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.ok()) << c.text;
    EXPECT_EQ(c.got.error().kind(), ov::ErrorKind::Computation);
    // display() prefixes every Computation error with the same fixed phrase.
    EXPECT_EQ(error_text(c.got.error()), "error during computation: " + c.text);
  }
  // Checked apart from the table because this helper's Result holds a string, not a double.
  EXPECT_EQ(error_text(highest_constraint_violation(none).error()),
            "error during computation: constraints is not set.");
}

TEST(Statistics, FeasibilityRatio) {
  Solution s = with({1.0, 2.0}, {1, 3});
  s.feasible = FlagList{1, 0};
  // Feasibility is weighted by counts: a feasible count of 1 out of a total of 1 + 3 gives 0.25.
  EXPECT_EQ(feasibility_ratio(s).value(), 0.25);
  s.counts = {UINT64_MAX, 5};
  s.feasible = FlagList{1, 1};
  EXPECT_EQ(feasibility_ratio(s).value(), 1.0);
  // Sums past 2^64 are exact: saturated (or wrapped) ones skew the ratio.
  s.counts = {UINT64_MAX, UINT64_MAX};
  s.feasible = FlagList{1, 0};
  EXPECT_EQ(feasibility_ratio(s).value(), 0.5);
  s.counts = {UINT64_MAX, UINT64_MAX, 2};
  s.feasible = FlagList{0, 0, 1};
  // Traced: 2 / (2·(2^64 − 1) + 2) = 2 / 2^65 = 2^-64, which holds only if the sum is carried
  // exactly past 2^64.
  EXPECT_EQ(feasibility_ratio(s).value(), 0x1p-64);
  s.counts = {0, 0};
  // Zero total weight gives NaN, and so does an empty feasible list.
  EXPECT_TRUE(std::isnan(feasibility_ratio(s).value()));
  s.feasible = FlagList{};
  EXPECT_TRUE(std::isnan(feasibility_ratio(s).value()));
}

TEST(Statistics, HighestConstraintViolationCountsSamplesNotCounts) {
  // A 0 flag counts as a violation: a is violated once, in the sample whose count is 100, and b
  // twice, so b wins on samples although a would win on counts.
  Solution s = with({1.0, 2.0, 3.0}, {100, 1, 1});
  s.constraints.emplace("a", FlagList{0, 1, 1});
  s.constraints.emplace("b", FlagList{1, 0, 0});
  EXPECT_EQ(highest_constraint_violation(s).value(), "b");
  Solution held = with({1.0}, {1});
  held.constraints.emplace("only", FlagList{1});
  // A constraint violated by no sample is still returned when it is the only one.
  EXPECT_EQ(highest_constraint_violation(held).value(), "only");
}

TEST(Statistics, BestSamples) {
  using Indices = std::optional<std::vector<std::size_t>>;
  struct Case {
    std::vector<double> obj;
    FlagList feasible;
    Sense sense;
    Indices best;
  };
  // Among feasible samples with non-NaN objectives, indices within kEps of the best are kept. For
  // Min, index 2 (0.5) is infeasible, so only index 3 remains; for Max, 1.0 lies within kEps of
  // 1.0 + kEps. No feasible sample gives nullopt, while feasible but all-NaN gives an empty
  // vector; only the first min(lengths) samples are read.
  const Case cases[] = {
      {{1.0, 1.0 + kEps, 0.5, 0.5}, {1, 1, 0, 1}, Sense::Min, std::vector<std::size_t>{3}},
      {{1.0, 1.0 + kEps, 0.5, 0.5}, {1, 1, 0, 1}, Sense::Max, std::vector<std::size_t>{0, 1}},
      {{1.0, 2.0}, {0, 0}, Sense::Min, std::nullopt},
      // A NaN of either sign decides nothing, wherever the total order puts it.
      {{kNaN, 2.0}, {1, 1}, Sense::Max, std::vector<std::size_t>{1}},
      {{-kNaN, 2.0}, {1, 1}, Sense::Min, std::vector<std::size_t>{1}},
      {{kNaN, 2.0}, {1, 1}, Sense::Min, std::vector<std::size_t>{1}},
      {{2.0, -kNaN, 1.0, 2.0}, {1, 1, 1, 1}, Sense::Max, std::vector<std::size_t>{0, 3}},
      {{kNaN, -2.0, -kNaN}, {1, 0, 1}, Sense::Min, std::vector<std::size_t>{}},  // all NaN
      {{3.0, 1.0, 0.0}, {1, 1}, Sense::Min, std::vector<std::size_t>{1}},  // past min(lengths)
      {{}, {}, Sense::Min, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.obj.size());
    Solution s;
    s.obj_values = c.obj;
    s.feasible = c.feasible;
    s.sense = c.sense;
    EXPECT_EQ(best_samples(s), c.best);
  }
  Solution absent;
  absent.feasible = FlagList{1};
  // Without obj_values the result is nullopt rather than an error.
  EXPECT_EQ(best_samples(absent), Indices());
}

}  // namespace
