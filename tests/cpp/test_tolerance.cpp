/*
 * Tests the tolerance rules: comparisons under an optional tolerance, validation of the tolerance
 * itself, where operations report a bad tolerance, and bounds checks with slack. A missing
 * tolerance resolves to 1e-6. A rejected one is reported as InvalidTolerance before any values are
 * compared.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/model.hpp"
#include "core/solution.hpp"
#include "core/tolerance.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;
using ov::ErrorKind;

// Keeps only the success or error of a Result and drops its value, so results of different types
// can sit in one case table.
template <typename T>
ov::Status status_of(const ov::Result<T>& r) {
  return r.ok() ? ov::Status() : ov::Status(r.error());
}

// The default tolerance allows a difference of 4e-7 at 1.0 but not 4e-6. Even a zero tolerance
// leaves a slack that grows with magnitude, so 1e17 and 1e17 + 16 compare equal. NaN fails the Ge
// check even under a loose tolerance, -inf is below 5, and 1e308 does not equal infinity.
TEST(ToleranceRule, Cases) {
  struct Case {
    Comparator c;
    double lhs, rhs;
    std::optional<double> tol;
    bool expected;
  };
  const Case cases[] = {
      {Comparator::Eq, 1.0, 1.0 + 1e-7, std::nullopt, true},
      {Comparator::Eq, 1.0, 1.0 + 1e-7, 0.0, false},
      {Comparator::Eq, 1e17, 1e17 + 16, 0.0, true},  // allowance scales with magnitude
      {Comparator::Le, 2.0, 1.0, 0.5, false},
      {Comparator::Le, 1.0 + 4e-7, 1.0, std::nullopt, true},
      {Comparator::Ge, 1.0, 1.0 + 4e-7, std::nullopt, true},
      {Comparator::Ge, 1.0, 1.0 + 4e-6, std::nullopt, false},
      {Comparator::Le, -kInf, 5.0, std::nullopt, true},
      {Comparator::Eq, kInf, kInf, std::nullopt, true},
      {Comparator::Ge, kNaN, 0.0, 0.999, false},
      {Comparator::Eq, 1e308, kInf, std::nullopt, false},
      {Comparator::Eq, 0.0, -0.0, 0.0, true},
      // The slack is max(1, |l|, |r|) * 2^-52: exactly one epsilon apart at 1.
      {Comparator::Eq, 1.0, 1.0 + 0x1p-52, 0.0, true},
      {Comparator::Eq, 1.0, 1.0 + 0x1p-51, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(comparator_name(c.c)) + " " + std::to_string(c.lhs) + " " +
                 std::to_string(c.rhs));
    auto r = compare_with_tolerance(c.c, c.lhs, c.rhs, c.tol);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.expected);
  }
}

// The same message is expected for a tolerance at the upper limit, a negative one, NaN and both
// infinities. -0.0 counts as zero and is accepted, like 0.999.
TEST(ToleranceRule, BadToleranceFailsBeforeComparing) {
  for (double tol : {1.0, -1e-9, kNaN, kInf, -kInf}) {
    auto r = compare_with_tolerance(Comparator::Eq, 1.0, 1.0, tol);
    ASSERT_FALSE(r.ok()) << tol;
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidTolerance);
    EXPECT_EQ(r.error().display(), "invalid tolerance: tol must be in [0.0, 1.0).");
  }
  for (double tol : {0.0, -0.0, 0.999}) EXPECT_TRUE(resolve_tolerance(tol).ok()) << tol;
  EXPECT_EQ(*resolve_tolerance(std::nullopt), 1e-6);
}

// Every operation that takes a tolerance reports a bad one when it has a value
// to compare or convert under it, and only then.
TEST(ToleranceRule, BadToleranceIsReportedWhereAValueUsesIt) {
  // Any tolerance of 1 or more is bad, so 2.0 is outside the accepted range.
  constexpr double kBad = 2.0;
  auto reported = [](const ov::Status& st) {
    return !st.ok() && st.error().kind() == ErrorKind::InvalidTolerance;
  };
  Model m = Model::with_new_environment(std::nullopt);
  const VarRef r = m.environment_id.add_variable("r", Vtype::Real, std::nullopt).value();
  m.objective.linear.add(r.index(), 1.0);
  // Builds a solution of the single variable with every sample count set to 1, then evaluates the
  // model under the bad tolerance.
  auto evaluate = [&](std::vector<double> values) {
    Solution s;
    s.samples.insert_real_column("r", values);
    s.counts.assign(values.size(), 1);
    return status_of(m.evaluate(s, kBad));
  };
  SampleColumns columns;
  struct Case {
    const char* what;
    ov::Status status;
    bool reported;
  };
  // A typed column and a model evaluation report the bad tolerance only when at least one value
  // exists. A real column does not report it even when it holds a value.
  const Case cases[] = {
      {"equal values compared", status_of(compare_with_tolerance(Comparator::Eq, 1.0, 1.0, kBad)),
       true},
      {"typed column of one value", columns.insert_binary_column("b", {1.0}, kBad), true},
      {"typed column of no values", columns.insert_binary_column("b", {}, kBad), false},
      {"real column", columns.insert_column(ColumnKind::Real, "f", {0.5}, kBad), false},
      {"model on one sample", evaluate({0.5}), true},
      {"model on no samples", evaluate({}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reported(c.status), c.reported);
    EXPECT_EQ(c.status.ok(), !c.reported);
  }
}

// A value beyond a bound by less than the tolerance still passes. NaN passes only when both sides
// are unlimited, and infinity passes an unlimited upper side.
TEST(ToleranceRule, Bounds) {
  const Bounds unit{Bound::of(0.0), Bound::of(1.0)};
  const Bounds open{Bound::unlimited(), Bound::unlimited()};
  const Bounds lower_only{Bound::of(0.0), Bound::unlimited()};
  EXPECT_TRUE(within_bounds(1.0 + 5e-7, unit, 1e-6));
  EXPECT_FALSE(within_bounds(1.1, unit, 1e-6));
  EXPECT_FALSE(within_bounds(-0.1, unit, 1e-6));
  EXPECT_TRUE(within_bounds(kNaN, open, 1e-6));
  EXPECT_FALSE(within_bounds(kNaN, lower_only, 1e-6));
  EXPECT_TRUE(within_bounds(kInf, lower_only, 1e-6));
}

// Each comparator's text is its operator symbol, separate from the comparator_name used in the
// traces above.
TEST(ComparatorText, Texts) {
  EXPECT_EQ(comparator_text(Comparator::Eq), "==");
  EXPECT_EQ(comparator_text(Comparator::Le), "<=");
  EXPECT_EQ(comparator_text(Comparator::Ge), ">=");
}

}  // namespace
