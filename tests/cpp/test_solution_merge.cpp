/*
 * Checks merge_solutions, which joins a list of Solution objects sample by sample into one. The
 * first test gives two solutions whose columns come in different orders. It checks that columns
 * are matched by name and kept in the first solution's order, and that counts and raw_energies are
 * concatenated. It also checks that a field present in only one input is dropped, that only
 * constraints present in every input are kept, and that timing totals are summed while timing
 * lists are joined key by key. The other tests fix the error kind and exact text for each refused
 * mismatch, and show that an empty column's kind is not compared.
 */
#include <gtest/gtest.h>

#include "core/solution_merge.hpp"

namespace {

using namespace ov::core;
using ov::ErrorKind;

// Inserts the columns in the given order, so the order of the pairs fixes each solution's column
// order; every field other than samples and counts keeps its default until a test sets it.
Solution make(std::vector<std::pair<std::string, SampleColumn>> columns, std::vector<std::uint64_t> counts) {
  Solution s;
  for (auto& [name, column] : columns) s.samples.insert(name, std::move(column));
  s.counts = std::move(counts);
  return s;
}

// These two helpers differ only in the ColumnKind tag, which is what the "other kind" refusal
// compares.
SampleColumn binary(std::vector<double> v) { return SampleColumn{ColumnKind::Binary, std::move(v)}; }
SampleColumn integer(std::vector<double> v) { return SampleColumn{ColumnKind::Integer, std::move(v)}; }

TEST(MergeSolutions, JoinsColumnsByNameInTheFirstOrder) {
  Solution a = make({{"x", binary({1, 0})}, {"y", binary({0, 0})}}, {1, 2});
  Solution b = make({{"y", binary({1})}, {"x", binary({1})}}, {5});
  a.raw_energies = std::vector<double>{1.0, 2.0};
  b.raw_energies = std::vector<double>{3.0};
  a.obj_values = std::vector<double>{0.5, 0.5};  // b has none: dropped
  a.constraints.insert({"c", {1, 0}});
  a.constraints.insert({"only_a", {1, 1}});  // not in b: left out
  b.constraints.insert({"c", {1}});
  a.timing = Timing::from_total(1.5);
  a.timing->timings["t"] = {1.0};
  b.timing = Timing::from_total(2.0);
  b.timing->timings["u"] = {0.25};
  b.timing->timings["t"] = {2.0};

  // Traced: x joins a's {1,0} with b's {1} to give {1,0,1}, although b lists y first; y joins
  // {0,0} with {1} to give {0,0,1}.
  auto merged = merge_solutions({a, b});
  ASSERT_TRUE(merged.ok()) << merged.error().display();
  const Solution& m = merged.value();
  EXPECT_EQ(sample_variable_names(m.samples), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(m.samples.find("x")->values, (std::vector<double>{1, 0, 1}));
  EXPECT_EQ(m.samples.find("y")->values, (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(m.counts, (std::vector<std::uint64_t>{1, 2, 5}));
  EXPECT_EQ(m.raw_energies, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_FALSE(m.obj_values.has_value());
  ASSERT_EQ(m.constraints.size(), 1u);
  EXPECT_EQ(*m.constraints.find_ptr("c"), (FlagList{1, 0, 1}));
  ASSERT_TRUE(m.timing.has_value());
  // The total is 1.5 + 2.0 = 3.5; "t" comes first because it is the first key seen, and it gathers
  // {1.0} from a and {2.0} from b, while "u" exists only in b and follows it.
  EXPECT_EQ(m.timing->total, 3.5);
  EXPECT_EQ(m.timing->timings.at_position(0).first, "t");
  EXPECT_EQ(m.timing->timings.at_position(0).second, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(m.timing->timings.at_position(1).first, "u");
  // The merged lists must agree in length, three samples here, which check_lengths confirms.
  EXPECT_TRUE(m.check_lengths().ok());
}

TEST(MergeSolutions, Refusals) {
  struct Case {
    const char* what;
    Solution later;
    ErrorKind kind;
    std::string text;
  };
  // max_sense also has the variable z instead of x, yet the expected text is about sense, so sense
  // is compared before the variable names.
  Solution max_sense = make({{"z", binary({1})}}, {1});
  max_sense.sense = Sense::Max;
  // Two samples of x but one count; the message reports the later solution's counts against its
  // own sample length, 1 against 2.
  Solution short_counts = make({{"x", binary({1, 0})}}, {1});
  Case cases[] = {
      {"sense before variables", max_sense, ErrorKind::UnsupportedOperation,
       "solutions with different sense cannot be merged."},
      {"other variables", make({{"z", binary({1})}}, {1}), ErrorKind::UnsupportedOperation,
       "solutions with different variables cannot be merged."},
      {"more variables", make({{"x", binary({1})}, {"z", binary({1})}}, {1}), ErrorKind::UnsupportedOperation,
       "solutions with different variables cannot be merged."},
      {"other kind", make({{"x", integer({1})}}, {1}), ErrorKind::Dtype, "integer"},
      {"lists of another length", short_counts, ErrorKind::SampleIncorrectLength,
       "counts has 1 entries, expected 2"},
  };
  for (auto& c : cases) {
    // Every case uses the same first solution, a single binary x with one sample, and puts the
    // case's solution second.
    auto merged = merge_solutions({make({{"x", binary({1})}}, {1}), c.later});
    ASSERT_FALSE(merged.ok()) << c.what;
    EXPECT_EQ(merged.error().kind(), c.kind) << c.what;
    EXPECT_EQ(merged.error().text(), c.text) << c.what;
  }
}

TEST(MergeSolutions, AnEmptyColumnOfAnotherKindIsNotChecked) {
  // Both x columns are empty, so the Binary and Integer kinds never meet in a comparison and the
  // merge succeeds, keeping the first solution's kind.
  auto merged = merge_solutions({make({{"x", binary({})}}, {}), make({{"x", integer({})}}, {})});
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged.value().samples.find("x")->kind, ColumnKind::Binary);
}

}  // namespace
