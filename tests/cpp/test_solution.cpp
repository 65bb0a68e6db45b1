/*
 * Tests for the solution core: converting raw doubles into typed sample columns under a tolerance,
 * the ordered column map, reading and printing sample values, and the `Solution` container. Each
 * `Solution` test checks the per-sample lists (counts, objective and energy values, feasibility
 * and constraint flags) as one unit. The counts give the number of samples, `check_lengths`
 * refuses lists of any other length, and `filter` and `aggregate` cut every list the same way.
 * `aggregate` merges samples whose values match in every column. It can take hashes the caller has
 * folded from columns in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/solution.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;
using ov::ErrorKind;

// Column names in map order, so tests can check that filtering or aggregating keeps the order.
std::vector<std::string> column_names(const Solution& s) { return sample_variable_names(s.samples); }

TEST(SampleConversion, Table) {
  // One row of the conversion table: column kind, input, optional tolerance, expected error and,
  // on success, the single stored value.
  struct Case {
    ColumnKind kind;
    double x;
    std::optional<double> tol;
    std::optional<ErrorKind> error;  // none: accepted
    double stored;
  };
  const auto incompatible = ErrorKind::SampleIncompatibleVtype;
  const auto bad_tol = ErrorKind::InvalidTolerance;
  // From these rows: the default tolerance accepts 1.0000001 and 0.9999995 but not 0.5 or 2.5; a
  // tolerance of 1.0 is refused while 0.6 is accepted; integers round half away from zero (2.5 to
  // 3, -2.5 to -3); and only -2^63 up to just below 2^63 is accepted for integers.
  const Case cases[] = {
      {ColumnKind::Binary, 0.0, std::nullopt, std::nullopt, 0.0},
      {ColumnKind::Binary, 1.0000001, std::nullopt, std::nullopt, 1.0},
      {ColumnKind::Binary, 0.9999995, std::nullopt, std::nullopt, 1.0},
      {ColumnKind::Binary, -0.0000004, std::nullopt, std::nullopt, 0.0},
      {ColumnKind::Binary, 0.5, std::nullopt, incompatible, 0.0},
      {ColumnKind::Binary, 0.5, 1.0, bad_tol, 0.0},
      {ColumnKind::Binary, 0.5, 0.6, std::nullopt, 1.0},
      {ColumnKind::Binary, 2.0, std::nullopt, incompatible, 0.0},
      {ColumnKind::Binary, kNaN, std::nullopt, incompatible, 0.0},
      {ColumnKind::Binary, kNaN, -0.1, bad_tol, 0.0},  // tol first
      {ColumnKind::Spin, 0.0, std::nullopt, incompatible, 0.0},
      {ColumnKind::Spin, -1.0, std::nullopt, std::nullopt, -1.0},
      {ColumnKind::Integer, 2.5, std::nullopt, incompatible, 0.0},
      {ColumnKind::Integer, 2.5, 0.5, std::nullopt, 3.0},
      {ColumnKind::Integer, -2.5, 0.5, std::nullopt, -3.0},
      {ColumnKind::Integer, 1e300, std::nullopt, incompatible, 0.0},
      {ColumnKind::Integer, 0x1p63, std::nullopt, incompatible, 0.0},
      {ColumnKind::Integer, -0x1p63, std::nullopt, std::nullopt, -0x1p63},
      {ColumnKind::Integer, kInf, std::nullopt, incompatible, 0.0},
      {ColumnKind::Real, kNaN, kInf, std::nullopt, kNaN},
      {ColumnKind::Real, -kInf, std::nullopt, std::nullopt, -kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.x));
    // The column starts empty, so a success must append exactly one value and a failure none.
    SampleColumn col{c.kind, {}};
    auto st = convert_sample_value(col, c.x, c.tol);
    if (c.error) {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().kind(), *c.error);
      EXPECT_TRUE(col.values.empty());
    } else {
      ASSERT_TRUE(st.ok());
      ASSERT_EQ(col.values.size(), 1u);
      // NaN never compares equal, so a stored NaN is checked with isnan instead of EXPECT_EQ.
      if (std::isnan(c.stored)) {
        EXPECT_TRUE(std::isnan(col.values[0]));
      } else {
        EXPECT_EQ(col.values[0], c.stored);
      }
    }
  }
  // A rounded negative zero is stored as +0.0.
  SampleColumn col{ColumnKind::Integer, {}};
  // With tolerance 0.5, -0.4 rounds to -0.0; signbit tells that zero apart from +0.0.
  ASSERT_TRUE(convert_sample_value(col, -0.4, 0.5).ok());
  EXPECT_FALSE(std::signbit(col.values[0]));
}

// Columns keep insertion order and are reached by name or by position.
TEST(SampleColumnsMap, InsertReplaceRemove) {
  SampleColumns cols;
  // Binary inputs within the default tolerance are snapped to exact 0 and 1 before storing.
  ASSERT_TRUE(cols.insert_binary_column("a", {0.0, 1.0000001, -0.0000004}, std::nullopt).ok());
  EXPECT_EQ(cols.find("a")->values, (std::vector<double>{0.0, 1.0, 0.0}));
  cols.insert_real_column("b", {1.5, 2.5, 3.5});
  ASSERT_TRUE(cols.insert_spin_column("c", {1, -1, 1}, std::nullopt).ok());

  // A failing build leaves the columns unchanged.
  auto st = cols.insert_integer_column("a", {1.0, 0.5}, std::nullopt);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(cols.find("a")->kind, ColumnKind::Binary);
  // An empty list never reports a bad tolerance.
  EXPECT_TRUE(cols.insert_binary_column("e", {}, 5.0).ok());
  cols.remove("e");

  // Replacing keeps the position.
  auto [pos, prev] = cols.insert("a", SampleColumn{ColumnKind::Real, {7, 8, 9}});
  EXPECT_EQ(pos, 0u);
  ASSERT_TRUE(prev);
  EXPECT_EQ(prev->kind, ColumnKind::Binary);
  EXPECT_EQ(sample_variable_names(cols), (std::vector<std::string>{"a", "b", "c"}));

  // Removal returns the name together with the column, and returns nothing once the name is gone.
  auto removed = cols.remove("b");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->first, "b");
  EXPECT_FALSE(cols.remove("b"));
  EXPECT_EQ(sample_variable_names(cols), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(cols.index_of("c"), 1u);
  EXPECT_FALSE(cols.index_of("b"));
  // Reads the spin column "c" at sample 1 as a plain double.
  EXPECT_EQ(cols.value("c", 1), -1.0);

  // pop takes the last column and shift_remove_index the one at a position. On an empty map pop
  // returns nothing while shift_remove_index throws a Fault.
  EXPECT_EQ(cols.pop()->first, "c");
  EXPECT_EQ(cols.shift_remove_index(0).first, "a");
  EXPECT_FALSE(cols.pop());
  EXPECT_THROW(cols.shift_remove_index(0), ov::Fault);
}

// Binary, spin and integer values print without a decimal point; real values always show one,
// including "inf.0" and "NaN.0", and -0.0 keeps its sign.
TEST(SampleValues, ReadingAndText) {
  SampleColumn bin{ColumnKind::Binary, {1.0}};
  SampleColumn spin{ColumnKind::Spin, {-1.0}};
  SampleColumn integer{ColumnKind::Integer, {-42.0}};
  SampleColumn real{ColumnKind::Real, {3.0, 0.1, kInf, -0.0, kNaN}};
  EXPECT_EQ(bin.value_at(0), SampleValue::binary(1));
  EXPECT_EQ(spin.value_at(0), SampleValue::spin(-1));
  EXPECT_EQ(integer.value_at(0).text(), "-42");
  EXPECT_EQ(bin.value_at(0).text(), "1");
  EXPECT_EQ(spin.value_at(0).text(), "-1");
  std::vector<std::string> texts;
  for (const auto& v : real.elements()) texts.push_back(v.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"3.0", "0.1", "inf.0", "-0.0", "NaN.0"}));
  // Reading past the end or a stored value outside the kind's range faults.
  EXPECT_THROW(bin.value_at(1), ov::Fault);
  // Building the column directly skips conversion, so the bad value is only caught when read.
  SampleColumn broken{ColumnKind::Binary, {300.0}};
  EXPECT_THROW(broken.value_at(0), ov::Fault);
}

// Fixture with three samples over a real column "x" and a binary column "y", each with count 1.
// EXPECT_TRUE records a failure but still returns the solution.
Solution two_by_three() {
  Solution s;
  s.samples.insert_real_column("x", {1.0, 2.0, 3.0});
  EXPECT_TRUE(s.samples.insert_binary_column("y", {0, 1, 0}, std::nullopt).ok());
  s.counts = {1, 1, 1};
  return s;
}

// A numeric key is a column position and a string key a column name. Error texts differ by what is
// out of range: a name read past the samples says "is", a position read past the columns says
// "sample length is", and a position read past the samples says "number of samples is".
TEST(SolutionAccess, ValueLookupErrors) {
  Solution s = two_by_three();
  EXPECT_EQ(*s.sample_value_by_name(1, "y"), SampleValue::binary(1));
  EXPECT_EQ(*s.sample_value(2, SampleKey::num(0)), SampleValue::real(3.0));
  EXPECT_EQ(*s.sample_value(0, SampleKey::str("x")), SampleValue::real(1.0));

  struct Case {
    std::size_t sample;
    SampleKey key;
    ErrorKind kind;
    std::string text;
  };
  // The last row has both indices out of range and expects the sample message, so the sample index
  // is checked first.
  const Case cases[] = {
      {3, SampleKey::str("x"), ErrorKind::IndexOutOfBounds, "index out of bounds: 3, is 3"},
      {0, SampleKey::str("z"), ErrorKind::VariableNotExisting, "variable does not exist: z"},
      {0, SampleKey::num(2), ErrorKind::IndexOutOfBounds,
       "index out of bounds: 2, sample length is 2"},
      {3, SampleKey::num(2), ErrorKind::IndexOutOfBounds,
       "index out of bounds: 3, number of samples is 3"},
  };
  for (const auto& c : cases) {
    auto r = s.sample_value(c.sample, c.key);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().display(), c.text);
  }
  Solution empty;
  EXPECT_EQ(empty.sample_value(0, SampleKey::num(0)).error().display(),
            "index out of bounds: 0, number of samples is 0");

  // A Var key resolves its name through the environment.
  SharedEnvironment env;
  // add_variable returns a reference usable as a Var key; id 7 below names no variable in this
  // environment.
  auto y = env.add_variable("y", Vtype::Binary, std::nullopt);
  ASSERT_TRUE(y.ok());
  EXPECT_EQ(*s.sample_value(1, SampleKey::var(*y)), SampleValue::binary(1));
  EXPECT_EQ(s.sample_value(1, SampleKey::var(VarRef(env, 7))).error().kind(),
            ErrorKind::VariableNotExisting);

  // Values in column order, each printed with its own text: real 2.0 then binary 1.
  EXPECT_EQ(s.sample_text(1), "[2.0, 1]");
  EXPECT_EQ(empty.sample_text(0), "[]");
}

// Samples over no variables: the counts say how many there are, and every
// per-sample list and every reader goes by them.
TEST(SolutionAccess, SamplesWithoutColumns) {
  Solution s;
  // Two samples over no columns, with counts 2 and 3.
  s.counts = {2, 3};
  s.obj_values = std::vector<double>{5.0, 5.0};
  s.constraints.emplace("c", FlagList{1, 0});
  EXPECT_EQ(s.num_samples(), 2u);
  EXPECT_TRUE(s.check_lengths().ok());
  EXPECT_EQ(s.sample_text(1), "[]");
  EXPECT_EQ(s.sample_value(1, SampleKey::num(0)).error().display(),
            "index out of bounds: 0, sample length is 0");
  EXPECT_EQ(s.sample_value(2, SampleKey::num(0)).error().display(),
            "index out of bounds: 2, number of samples is 2");
  EXPECT_EQ(s.sample_value_by_name(1, "x").error().kind(), ErrorKind::VariableNotExisting);
  // The sample index is out of range and the name is missing; the index error wins, as it does for
  // position keys.
  EXPECT_EQ(s.sample_value_by_name(2, "x").error().display(), "index out of bounds: 2, is 2");
  // One feasibility flag for two samples is refused until the list is cleared again.
  s.feasible = FlagList{1};
  EXPECT_EQ(s.check_lengths().error().display(),
            "sample incorrect length: feasible has 1 entries, expected 2");
  s.feasible.reset();

  // Keeps only sample 1, so its count 3 and its constraint flag 0 survive.
  auto kept = s.filter(std::vector<std::uint8_t>{0, 1});
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->num_samples(), 1u);
  EXPECT_EQ(kept->counts, (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(kept->constraints.at("c"), FlagList{0});
  // Copies one sample out as a one-sample solution with every per-sample list cut to that sample.
  auto one = s.sample_as_solution(1);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->num_samples(), 1u);
  EXPECT_EQ(*one->obj_values, std::vector<double>{5.0});
}

TEST(SolutionAccess, MismatchedLengthsAreRefusedNotRead) {
  Solution s = two_by_three();
  EXPECT_TRUE(s.check_lengths().ok());
  // A column of one entry beside three samples is added without any check.
  s.samples.insert_real_column("short", {1.0});
  auto st = s.check_lengths();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().display(), "sample incorrect length: column 'short' has 1 entries, expected 3");
  // Reads past the end of a short column are refused.
  EXPECT_EQ(s.sample_value_by_name(2, "short").error().kind(), ErrorKind::IndexOutOfBounds);

  Solution t = two_by_three();
  // Two counts against columns of three entries.
  t.counts.pop_back();
  EXPECT_EQ(t.check_lengths().error().kind(), ErrorKind::SampleIncorrectLength);
  t = two_by_three();
  t.constraints.emplace("c", FlagList{1});
  EXPECT_FALSE(t.check_lengths().ok());
  // Aggregation of such a solution stays in bounds.
  t.samples.insert_real_column("x", {1.0, 1.0, 1.0});
  t.samples.insert_real_column("y", {0.0, 0.0, 0.0});
  t.aggregate();
  EXPECT_EQ(t.counts, (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(t.constraints.at("c"), FlagList{1});
}

// Each per-sample list is cut by the mask; a list left unset stays unset, and timing and sense are
// copied whole.
TEST(SolutionFilter, MaskSelectsEveryList) {
  Solution s = two_by_three();
  s.raw_energies = std::vector<double>{10, 20, 30};
  s.feasible = FlagList{1, 0, 1};
  s.constraints.emplace("c", FlagList{1, 0, 0});
  s.variable_bounds.emplace("x", FlagList{0, 1, 1});
  s.timing = Timing::from_total(1.5);
  s.sense = Sense::Max;

  const std::vector<std::uint8_t> mask{1, 0, 1};
  auto f = s.filter(mask);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->samples.find("x")->values, (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(f->samples.find("y")->kind, ColumnKind::Binary);
  EXPECT_EQ(f->counts, (std::vector<std::uint64_t>{1, 1}));
  EXPECT_EQ(*f->raw_energies, (std::vector<double>{10, 30}));
  EXPECT_FALSE(f->obj_values);
  EXPECT_EQ(*f->feasible, (FlagList{1, 1}));
  EXPECT_EQ(f->constraints.at("c"), (FlagList{1, 0}));
  EXPECT_EQ(f->variable_bounds.at("x"), (FlagList{0, 1}));
  EXPECT_EQ(f->timing->total, 1.5);
  EXPECT_EQ(f->sense, Sense::Max);

  // An all-zero mask keeps every column but leaves zero samples.
  auto none = s.filter(std::vector<std::uint8_t>{0, 0, 0});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(column_names(*none), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(none->num_samples(), 0u);

  // Two mask entries against three samples.
  auto bad = s.filter(std::vector<std::uint8_t>{1, 0});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().display(),
            "error during computation: The mask's length does not match the number of samples");

  EXPECT_TRUE(Solution{}.filter({}).ok());
}

// Rows (a,b) are (0,1),(1,1),(0,1),(1,1),(0,0). Samples 2 and 3 merge into 0 and 1, giving counts
// 1+3=4, 2+4=6 and 5. The other lists keep the first occurrence's entry: objective 10, 20, 50.
TEST(SolutionAggregate, MergesIntoFirstOccurrence) {
  Solution s;
  ASSERT_TRUE(s.samples.insert_binary_column("a", {0, 1, 0, 1, 0}, std::nullopt).ok());
  ASSERT_TRUE(s.samples.insert_binary_column("b", {1, 1, 1, 1, 0}, std::nullopt).ok());
  s.counts = {1, 2, 3, 4, 5};
  s.obj_values = std::vector<double>{10, 20, 30, 40, 50};
  s.feasible = FlagList{1, 0, 0, 1, 1};
  s.constraints.emplace("c", FlagList{1, 1, 0, 0, 1});
  s.aggregate();
  EXPECT_EQ(s.samples.find("a")->values, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(s.samples.find("b")->values, (std::vector<double>{1, 1, 0}));
  EXPECT_EQ(s.counts, (std::vector<std::uint64_t>{4, 6, 5}));
  EXPECT_EQ(*s.obj_values, (std::vector<double>{10, 20, 50}));
  EXPECT_EQ(*s.feasible, (FlagList{1, 0, 1}));
  EXPECT_EQ(s.constraints.at("c"), (FlagList{1, 1, 1}));
}

// +0.0 and -0.0 stay apart, while NaN and -NaN merge. The six values make four groups: 0.0, -0.0,
// the NaNs with count 2, and 0.1, whose UINT64_MAX+2 is held at UINT64_MAX.
TEST(SolutionAggregate, IdentityIsBitwiseWithNaNsEqual) {
  Solution s;
  s.samples.insert_real_column("r", {0.0, -0.0, kNaN, -kNaN, 0.1, 0.1});
  s.counts = {1, 1, 1, 1, UINT64_MAX, 2};
  s.aggregate();
  ASSERT_EQ(s.samples.find("r")->values.size(), 4u);
  EXPECT_FALSE(std::signbit(s.samples.find("r")->values[0]));
  EXPECT_TRUE(std::signbit(s.samples.find("r")->values[1]));
  // Counts saturate instead of wrapping.
  EXPECT_EQ(s.counts, (std::vector<std::uint64_t>{1, 1, 2, UINT64_MAX}));

  // With no columns every sample looks the same; the single sample keeps its count 5.
  Solution empty;
  empty.counts = {5};
  empty.aggregate();
  EXPECT_EQ(empty.counts, (std::vector<std::uint64_t>{5}));
}

TEST(SolutionAggregate, ManyGroupsKeepOrder) {
  // Enough samples that hash chains and the compaction see real use.
  Solution s;
  std::vector<double> a, b;
  // Column a is i mod 7 and column b is (i/7) mod 3, giving 21 distinct pairs. Each pair first
  // appears at i from 0 to 20, so the groups come out in that order and their counts add up to
  // 3000.
  for (int i = 0; i < 3000; ++i) {
    a.push_back(i % 7);
    b.push_back((i / 7) % 3);
  }
  s.samples.insert_real_column("a", a);
  s.samples.insert_real_column("b", b);
  s.counts.assign(3000, 1);
  s.aggregate();
  ASSERT_EQ(s.num_samples(), 21u);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < 21; ++i) {
    EXPECT_EQ(s.samples.find("a")->values[i], static_cast<double>(i % 7));
    EXPECT_EQ(s.samples.find("b")->values[i], static_cast<double>((i / 7) % 3));
    total += s.counts[i];
  }
  EXPECT_EQ(total, 3000u);
}

TEST(SolutionAggregate, HashesFoldedByTheCallerInAnyOrder) {
  // Columns folded in parts and in another order merge the same samples.
  auto make = [] {
    Solution s;
    s.samples.insert_real_column("a", {1.0, 2.0, 1.0, kNaN, -kNaN, -0.0});
    s.samples.insert_real_column("b", {3.0, 3.0, 3.0, 4.0, 4.0, 0.0});
    s.samples.insert_real_column("c", {5.0, 5.0, 5.0, 6.0, 6.0, 0.0});
    s.counts = {1, 2, 3, 4, 5, 6};
    return s;
  };
  Solution expected = make();
  expected.aggregate();
  Solution s = make();
  // One hash per sample; a column's values or another hash set of the same length can be folded
  // in.
  SampleHashes hashes(6);
  SampleHashes part(6);
  hashes.fold(s.samples.find("c")->values);
  part.fold(s.samples.find("b")->values);
  part.fold(s.samples.find("a")->values);
  hashes.fold(part);
  s.aggregate(hashes);
  // Rows 0 and 2 merge (1+3=4), row 1 stays 2, the NaN and -NaN rows merge (4+5=9), and the zero
  // row stays 6.
  EXPECT_EQ(s.counts, (std::vector<std::uint64_t>{4, 2, 9, 6}));
  EXPECT_EQ(s.counts, expected.counts);
  EXPECT_EQ(s.samples.find("c")->values, expected.samples.find("c")->values);

  // A hash set of another length than the number of samples throws a Fault.
  EXPECT_THROW(make().aggregate(SampleHashes(5)), ov::Fault);
  EXPECT_THROW(hashes.fold(SampleHashes(5)), ov::Fault);
}

TEST(SampleValues, ExactColumnsAndTheRestConvertAlike) {
  // The branch-free pass over exact values and the general conversion agree,
  // -0 stored as 0 either way.
  struct Case {
    ColumnKind kind;
    std::vector<double> in;
    // Expected column after conversion, or nullopt when the whole list must be refused.
    std::optional<std::vector<double>> out;
  };
  const std::vector<Case> cases = {
      {ColumnKind::Binary, {0.0, 1.0, -0.0, 1.0}, std::vector<double>{0.0, 1.0, 0.0, 1.0}},
      {ColumnKind::Binary, {-0.0, 0.9999999, 1e-9}, std::vector<double>{0.0, 1.0, 0.0}},
      {ColumnKind::Binary, {0.0, 1.0, kNaN}, std::nullopt},
      {ColumnKind::Spin, {-1.0, 1.0, -1.0}, std::vector<double>{-1.0, 1.0, -1.0}},
      {ColumnKind::Spin, {-1.0, 1.0, -0.0}, std::nullopt},
      {ColumnKind::Integer, {-0.0, 3.0000000001}, std::vector<double>{0.0, 3.0}},
  };
  for (const Case& c : cases) {
    std::vector<double> values = c.in;
    const auto converted = convert_sample_values(c.kind, values, std::nullopt);
    ASSERT_EQ(converted.ok(), c.out.has_value());
    if (!c.out) continue;
    EXPECT_EQ(values, *c.out);
    // No negative zero may be left after conversion.
    for (double v : values) EXPECT_FALSE(std::signbit(v) && v == 0.0);
  }
}

// Display texts of the optimisation sense and of the value source.
TEST(SolutionTexts, SenseAndSource) {
  EXPECT_EQ(sense_text(Sense::Min), "Minimize");
  EXPECT_EQ(sense_text(Sense::Max), "Maximize");
  EXPECT_EQ(value_source_text(ValueSource::Raw), "raw_energies");
  EXPECT_EQ(value_source_text(ValueSource::Obj), "obj_values");
}

}  // namespace
