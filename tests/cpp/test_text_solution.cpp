/*
 * Checks two solution texts: the Python-style repr from render_solution_repr, and the column and
 * row tables (also reached through render_solution_table with PySolOpts) together with their
 * shared footer. Helpers build small solutions and TableOptions, and sample_display_order and
 * sample_precedes decide which sample is listed first: feasibility, then objective by sense, then
 * raw energy, then count. The tests cover NaN and short lists, padding, width and line limits,
 * truncation with dots, totals of counts beyond 64 bits, and bounded output for extreme option
 * values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "core/solution.hpp"
#include "special_floats.hpp"
#include "text/solution_summary.hpp"
#include "text/solution_table/solution_table.hpp"

namespace {

using namespace ov::core;
using namespace ov::text;

// The separator the column layout puts between the variable cells and the metadata cells; in the
// row layout it does not appear.
const std::string kBar = "\xE2\x94\x82";

// Builds n copies of a three-byte sequence, the rule the row layout draws between its blocks, so
// rule(22) is 66 bytes but 22 display columns.
std::string rule(std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += "\xE2\x94\x80";
  return r;
}

// x Binary [0, 1], y Real [0.25, 3.0], Min, objective values and raw energies
// [1.5, -2.0], both feasible, counts [1, 3].
Solution worked_example() {
  // Under Min the second sample (objective -2.0) is listed first, and the counts sum to the 4
  // total samples in kFooter22.
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Binary, {0, 1}});
  s.samples.insert("y", SampleColumn{ColumnKind::Real, {0.25, 3.0}});
  s.obj_values = std::vector<double>{1.5, -2.0};
  s.raw_energies = std::vector<double>{1.5, -2.0};
  s.feasible = FlagList{1, 1};
  s.counts = {1, 3};
  return s;
}

// One Binary column over n samples with the given objective values.
Solution ranked(std::vector<double> obj, std::vector<std::uint64_t> counts, Sense sense) {
  // The column is all zeros and only the ranking fields vary; feasibility and raw energies stay
  // unset, so those keys decide nothing unless a test sets them.
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Binary, std::vector<double>(obj.size(), 0.0)});
  s.obj_values = std::move(obj);
  s.counts = std::move(counts);
  s.sense = sense;
  return s;
}

// The parameter order differs from the field order: name_len is last here but fourth in the
// aggregate. The first three values act as the line budget, the column width limit and the number
// of sample lines shown.
TableOptions opts(std::uint64_t line, std::uint64_t col, std::uint64_t lines,
                  MetadataPlacement meta = MetadataPlacement::After,
                  TableLayout layout = TableLayout::Column, std::uint64_t name_len = 10) {
  return TableOptions{line, col, lines, name_len, meta, layout};
}

// The footer for worked_example: 1 + 3 = 4 total samples, 2 unique samples, 2 variables.
const char* const kFooter22 = "\n\nTotal samples: 4\nUnique samples: 2\nTotal variables: 2";

// Samples print one list per sample across the columns in insertion order. Real cells always carry
// a decimal point (2.0), while the other kinds and obj_values do not (-2). n_samples is the sum of
// counts, 1 + 3 = 4; constraints give one dict per sample, and variable_bounds give one list per
// sample in variable order.
TEST(TextSolutionSummary, WorkedExample) {
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Binary, {1, 0}});
  s.samples.insert("s", SampleColumn{ColumnKind::Spin, {-1, 1}});
  s.samples.insert("n", SampleColumn{ColumnKind::Integer, {3, -2}});
  s.samples.insert("r", SampleColumn{ColumnKind::Real, {2, 0.5}});
  s.counts = {1, 3};
  s.obj_values = std::vector<double>{1.5, -2};
  s.feasible = FlagList{1, 0};
  s.constraints.emplace("c0", FlagList{1, 0});
  for (const char* v : {"x", "s", "n"}) s.variable_bounds.emplace(v, FlagList{1, 1});
  s.variable_bounds.emplace("r", FlagList{1, 0});
  s.timing = Timing::from_total(0.25);
  EXPECT_EQ(render_solution_repr(s),
            "Solution(samples=[[1, -1, 3, 2.0], [0, 1, -2, 0.5]], obj_values=[1.5, -2], "
            "raw_energies=None, counts=[1, 3], constraints=[{c0: True}, {c0: False}], "
            "variable_bounds=[[True, True, True, True], [True, True, True, False]], "
            "feasible=[True, False], runtime=0.25, n_samples=4, variable_names=[x, s, n, r], "
            "sense=Minimize)");
}

// With no samples, flag lists under a constraint or variable still give empty outer lists. A Real
// infinity prints "inf.0" among the samples but "inf" in obj_values, and an empty raw_energies
// vector prints "[]" rather than "None".
TEST(TextSolutionSummary, EmptyAbsentAndPlaceDependentTexts) {
  Solution none;
  none.constraints.emplace("c0", FlagList{});
  none.variable_bounds.emplace("x", FlagList{});
  none.sense = Sense::Max;
  EXPECT_EQ(render_solution_repr(none),
            "Solution(samples=[], obj_values=None, raw_energies=None, counts=[], constraints=[], "
            "variable_bounds=[], feasible=None, runtime=None, n_samples=0, variable_names=[], "
            "sense=Maximize)");

  // The sample list has three entries and n_samples is 2 + 2 + 1 = 5.
  Solution s;
  s.samples.insert("r", SampleColumn{ColumnKind::Real, {2, 0.1, kInf}});
  s.counts = {2, 2, 1};
  s.obj_values = std::vector<double>{2, 0.1, kNaN};
  s.raw_energies = std::vector<double>{};
  s.feasible = FlagList{};
  const std::string text = render_solution_repr(s);
  EXPECT_NE(text.find("samples=[[2.0], [0.1], [inf.0]]"), std::string::npos) << text;
  EXPECT_NE(text.find("obj_values=[2, 0.1, NaN], raw_energies=[], counts=[2, 2, 1], "
                      "constraints=[], variable_bounds=[], feasible=[], runtime=None, n_samples=5"),
            std::string::npos)
      << text;
}

// Two sample rows follow the longest column, while n_samples=1 follows counts. Each missing cell
// prints "None", as does the 7e9 stored in a Binary column, and variable_bounds give "None" for
// the variables that have no entry.
TEST(TextSolutionSummary, ShortListsAndMissingEntriesPrintNone) {
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Binary, {1, 0}});
  s.samples.insert("y", SampleColumn{ColumnKind::Binary, {1}});    // one short
  s.samples.insert("z", SampleColumn{ColumnKind::Binary, {7e9, 0}});  // does not fit its kind
  s.counts = {1};
  s.constraints.emplace("c0", FlagList{1});
  s.variable_bounds.emplace("x", FlagList{1, 0});
  EXPECT_EQ(render_solution_repr(s),
            "Solution(samples=[[1, 1, None], [0, None, 0]], obj_values=None, raw_energies=None, "
            "counts=[1], constraints=[{c0: True}, {c0: None}], variable_bounds=[[True, None, None], "
            "[False, None, None]], feasible=None, runtime=None, n_samples=1, "
            "variable_names=[x, y, z], sense=Minimize)");
}

// Each header is right-aligned to its column's widest cell, e.g. y's width is 4 from "0.25".
// Before moves the metadata block to the left of the separator, and Hide drops both the metadata
// and the separator.
TEST(TextSolutionTable, ColumnLayoutWorkedExample) {
  const Solution s = worked_example();
  const std::string expected = "x    y " + kBar + " feas  raw  obj count\n1  3.0 " + kBar +
                               "    t -2.0 -2.0     3\n0 0.25 " + kBar +
                               "    t  1.5  1.5     1" + kFooter22;
  EXPECT_EQ(render_solution_table(s, PlainOpts{}), expected);
  EXPECT_EQ(render_column_layout(s, TableOptions{}), expected);

  const std::string before = "feas  raw  obj count " + kBar + " x    y\n   t -2.0 -2.0     3 " +
                             kBar + " 1  3.0\n   t  1.5  1.5     1 " + kBar + " 0 0.25" +
                             kFooter22;
  EXPECT_EQ(render_column_layout(s, opts(80, 5, 10, MetadataPlacement::Before)), before);
  EXPECT_EQ(render_column_layout(s, opts(80, 5, 10, MetadataPlacement::Hide)),
            std::string("x    y\n1  3.0\n0 0.25") + kFooter22);
}

// Min sorts objectives ascending and Max descending, equal objectives put the larger count first,
// and full ties keep index order. In the last case sample 0 has the best objective but is
// infeasible, so it goes last. Samples 1 and 2 tie at 1.0, and raw 2.0 < 3.0 puts sample 2 first.
TEST(TextSolutionTable, DisplayOrder) {
  using V = std::vector<std::size_t>;
  EXPECT_EQ(sample_display_order(ranked({1.5, -2.0}, {1, 1}, Sense::Min)), (V{1, 0}));
  EXPECT_EQ(sample_display_order(ranked({1.5, -2.0}, {1, 1}, Sense::Max)), (V{0, 1}));
  EXPECT_EQ(sample_display_order(ranked({1.0, 1.0}, {1, 5}, Sense::Min)), (V{1, 0}));
  EXPECT_EQ(sample_display_order(ranked({1.0, 1.0, 1.0}, {2, 2, 2}, Sense::Min)), (V{0, 1, 2}));

  // Feasibility outranks a better objective; raw energies break objective ties.
  Solution s = ranked({-5.0, 1.0, 1.0}, {1, 1, 1}, Sense::Min);
  s.feasible = FlagList{0, 1, 1};
  s.raw_energies = std::vector<double>{0.0, 3.0, 2.0};
  EXPECT_EQ(sample_display_order(s), (V{2, 1, 0}));
}

// The factor is -1 for Min and +1 for Max. Sample 0's NaN leaves the pair 0, 1 to the counts,
// where 5 > 1 puts sample 1 first, while for the pair 0, 2 the counts tie and neither sample
// precedes the other. In r, sample 2 wins on objective 0.0. Between 0 and 1 the objective is NaN
// and the raw energy is NaN, so index order keeps 0 first.
TEST(TextSolutionTable, NaNDecidesNothingAndMissingResultsSortLast) {
  // A NaN on a key leaves the pair to the next key, whatever the other value.
  using V = std::vector<std::size_t>;
  for (Sense sense : {Sense::Min, Sense::Max}) {
    const Solution s = ranked({kNaN, 3.0, 1.0}, {1, 5, 1}, sense);
    const double factor = sense == Sense::Max ? 1.0 : -1.0;
    EXPECT_TRUE(sample_precedes(s, factor, 1, 0));  // the larger count
    EXPECT_FALSE(sample_precedes(s, factor, 0, 1));
    EXPECT_FALSE(sample_precedes(s, factor, 0, 2));
    EXPECT_FALSE(sample_precedes(s, factor, 2, 0));
  }
  Solution r = ranked({kNaN, 1.0, 0.0}, {1, 1, 1}, Sense::Min);
  r.raw_energies = std::vector<double>{3.0, kNaN, 1.0};
  EXPECT_EQ(sample_display_order(r), (V{2, 0, 1}));
  // Entries missing from a short list rank after the present ones.
  Solution m = ranked({5.0, 4.0, 3.0}, {1, 1, 9}, Sense::Min);
  m.obj_values->resize(1);
  m.feasible = FlagList{1, 1};
  EXPECT_EQ(sample_display_order(m), (V{0, 1, 2}));
}

TEST(TextSolutionTable, NaNAndShortListsKeepTheSortInBounds) {
  // NaN makes "neither precedes" non-transitive; the sort must still give a
  // permutation. Short lists decide nothing for the samples they lack.
  std::vector<double> obj;
  // Every third objective is NaN and the rest are (i * 37) mod 11, while counts cover only 100 of
  // the 257 samples and feasibility only 50.
  for (int i = 0; i < 257; ++i) obj.push_back(i % 3 == 0 ? kNaN : static_cast<double>((i * 37) % 11));
  Solution s = ranked(obj, std::vector<std::uint64_t>(100, 1), Sense::Min);
  s.feasible = FlagList(50, 1);
  std::vector<std::size_t> order = sample_display_order(s);
  ASSERT_EQ(order.size(), 257u);
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
  // Renders without reading past any list.
  const std::string table = render_column_layout(s, opts(80, 5, 300));
  EXPECT_NE(table.find("   ?   NaN"), std::string::npos);
  EXPECT_NE(table.find("Total samples: 100\nUnique samples: 257"), std::string::npos);
}

// The width limit 5 cuts "abcdefgh" to "abcde", and x's missing second value prints "?". The
// all-"?" raw and obj columns shrink to their header widths.
TEST(TextSolutionTable, NameCutsLineLimitsAndMissingValues) {
  Solution s;
  s.samples.insert("abcdefgh", SampleColumn{ColumnKind::Binary, {1, 0}});
  s.samples.insert("x", SampleColumn{ColumnKind::Real, {2.0}});  // short column
  s.counts = {1, 1};
  EXPECT_EQ(render_column_layout(s, opts(80, 5, 10)),
            "abcde    x " + kBar + " feas raw obj count\n    1  2.0 " + kBar +
                "    ?   ?   ?     1\n    0    ? " + kBar + "    ?   ?   ?     1" +
                "\n\nTotal samples: 2\nUnique samples: 2\nTotal variables: 2");

  // Twelve samples with ten shown end in "\n..."; ten samples do not.
  const Solution twelve = ranked(std::vector<double>(12, 0.0), std::vector<std::uint64_t>(12, 1), Sense::Min);
  const std::string t12 = render_column_layout(twelve, TableOptions{});
  EXPECT_EQ(std::count(t12.begin(), t12.end(), '\n'), 10 + 1 + 4);
  EXPECT_NE(t12.find("\n...\n\nTotal samples: 12"), std::string::npos);
  const Solution ten = ranked(std::vector<double>(10, 0.0), std::vector<std::uint64_t>(10, 1), Sense::Min);
  EXPECT_EQ(render_column_layout(ten, TableOptions{}).find("..."), std::string::npos);
}

// Traced first case: after dropping e, the dots cell " ..." needs 4 columns, so d goes too and "a
// b c" + " ..." is 5 + 4 = 9. The header is padded by four blanks to match.
TEST(TextSolutionTable, ColumnsThatDoNotFitEndInDots) {
  Solution s;
  for (const char* name : {"a", "b", "c", "d", "e"})
    s.samples.insert(name, SampleColumn{ColumnKind::Binary, {1}});
  s.samples.insert("longname", SampleColumn{ColumnKind::Real, {2.5}});
  s.counts = {1};
  const std::string footer = "\n\nTotal samples: 1\nUnique samples: 1\nTotal variables: 6";
  // a..d fit (running 8), e does not: running 12 > 9 drops d as well.
  EXPECT_EQ(render_column_layout(s, opts(9, 8, 10, MetadataPlacement::Hide)),
            "a b c    \n1 1 1 ..." + footer);
  // With room for the dots after the last kept column, it stays and the
  // header gets a blank cell for the cut.
  Solution t;
  t.samples.insert("a", SampleColumn{ColumnKind::Binary, {1}});
  t.samples.insert("longname", SampleColumn{ColumnKind::Real, {2.5}});
  t.counts = {1};
  EXPECT_EQ(render_column_layout(t, opts(9, 8, 10, MetadataPlacement::Hide)),
            "a    \n1 ...\n\nTotal samples: 1\nUnique samples: 1\nTotal variables: 2");
  // A budget the metadata already exceeds leaves only the dots.
  EXPECT_EQ(render_column_layout(t, opts(5, 5, 10)),
            kBar + " feas raw obj count\n... " + kBar +
                "    ?   ?   ?     1\n\nTotal samples: 1\nUnique samples: 1\nTotal variables: 2");
}

// With no columns, sample 1 (objective 1.0) comes first under the default Min. Before with a
// one-line limit shows one row and then "...". Hide leaves an empty header and two empty rows,
// hence the four leading newlines.
TEST(TextSolutionTable, NoColumnsAndFooterTiming) {
  Solution s;
  s.counts = {4, 1};  // samples over no variables: a line each, the bar where the header has it
  s.obj_values = std::vector<double>{2.0, 1.0};
  EXPECT_EQ(render_column_layout(s, TableOptions{}),
            kBar + " feas raw obj count\n" + kBar + "    ?   ? 1.0     1\n" + kBar +
                "    ?   ? 2.0     4\n\nTotal samples: 5\nUnique samples: 2\nTotal variables: 0");
  EXPECT_EQ(render_column_layout(s, opts(80, 5, 1, MetadataPlacement::Before)),
            "feas raw obj count " + kBar + "\n   ?   ? 1.0     1 " + kBar +
                "\n...\n\nTotal samples: 5\nUnique samples: 2\nTotal variables: 0");
  EXPECT_EQ(render_column_layout(s, opts(80, 5, 10, MetadataPlacement::Hide)),
            "\n\n\n\nTotal samples: 5\nUnique samples: 2\nTotal variables: 0");

  // The footer's timing part reads the lowercase "qpu" entry and prints it as "QPU", while the
  // entry keyed "QPU" is never read. The empty list therefore gives "-0s", and later 0.25 + 2.0
  // gives 2.25s.
  Solution w = worked_example();
  EXPECT_EQ(table_footer(w), kFooter22);
  w.timing = Timing::from_total(1.5);
  EXPECT_EQ(table_footer(w), std::string(kFooter22) + "\n\nTiming:\nTotal: 1.5s");
  w.timing->timings.emplace("QPU", std::vector<double>{1.0});  // the name is exact
  w.timing->timings.emplace("qpu", std::vector<double>{});
  EXPECT_EQ(table_footer(w), std::string(kFooter22) + "\n\nTiming:\nTotal: 1.5s\nQPU: -0s");
  w.timing->timings.find_ptr(std::string_view("qpu"))->assign({0.25, 2.0});
  EXPECT_EQ(table_footer(w), std::string(kFooter22) + "\n\nTiming:\nTotal: 1.5s\nQPU: 2.25s");
}

// The totals the texts print are the exact sums of the counts: two counts
// near 2^64 must not saturate (or wrap) into one of them.
TEST(TextSolutionTable, TotalOfCountsIsExactPastSixtyFourBits) {
  constexpr std::uint64_t kMax = UINT64_MAX;
  struct Case {
    std::vector<std::uint64_t> counts;
    std::string total;
  };
  const std::vector<Case> cases = {
      {{kMax - 1, 1}, "18446744073709551615"},
      {{kMax, 5}, "18446744073709551620"},
      {{std::uint64_t{1} << 63, std::uint64_t{1} << 63}, "18446744073709551616"},
      {{kMax, kMax, kMax}, "55340232221128654845"},
      {std::vector<std::uint64_t>(1000, kMax), "18446744073709551615000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    Solution s;
    s.samples.insert("x", SampleColumn{ColumnKind::Binary, std::vector<double>(c.counts.size(), 0.0)});
    s.counts = c.counts;
    const std::string footer = "\n\nTotal samples: " + c.total + "\nUnique samples: " +
                               std::to_string(c.counts.size()) + "\nTotal variables: 1";
    EXPECT_EQ(table_footer(s), footer);
    for (const std::string& table :
         {render_column_layout(s, TableOptions{}), render_row_layout(s, TableOptions{})})
      EXPECT_TRUE(table.ends_with(footer)) << table;
    const std::string repr = render_solution_repr(s);
    EXPECT_NE(repr.find(", n_samples=" + c.total + ", variable_names=[x], "), std::string::npos) << repr;
  }
}

// With a width limit of 65535, every obj cell is right-aligned in 65535 columns (65532 blanks plus
// three characters). That pushes the line past the 80 budget, so the variable column becomes
// "...".
TEST(TextSolutionTable, WideCellsArePaddedAsTheLinesAreWritten) {
  // One NaN widens the whole "obj" column to the widest cell; the variable
  // column no longer fits beside it.
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Binary, {1, 0, 1}});
  s.obj_values = std::vector<double>{kNaN, 1.0, 2.0};
  s.counts = {1, 1, 1};
  const std::string pad(65532, ' ');
  std::string expected = kBar + " feas raw " + pad + "obj count";
  for (const char* obj : {"NaN", "1.0", "2.0"})
    expected += "\n... " + kBar + "    ?   ? " + pad + obj + "     1";
  expected += "\n\nTotal samples: 3\nUnique samples: 3\nTotal variables: 1";
  EXPECT_EQ(render_column_layout(s, opts(80, 65535, 10)), expected);
}

// Traced widths: names are right-aligned to the name length of 10 and cells take 5 columns, so
// rule(22) = 10 + 2 * (1 + 5). With a name length of 4 the labels are cut to "feas", "obje" and
// "coun", and the rule is 4 + 12 = 16. Hide drops the rule and the result lines and does not pad
// the names.
TEST(TextSolutionRows, WorkedExample) {
  const Solution s = worked_example();
  const std::string vars = "         x     1     0\n         y   3.0  0.25";
  const std::string results =
      "  feasible     t     t\nraw energy  -2.0   1.5\n objective  -2.0   1.5\n     count     3     1";
  EXPECT_EQ(render_row_layout(s, opts(80, 5, 10, MetadataPlacement::After, TableLayout::Row)),
            vars + "\n" + rule(22) + "\n" + results + kFooter22);
  EXPECT_EQ(render_solution_table(
                s, PySolOpts{opts(80, 5, 10, MetadataPlacement::Before, TableLayout::Row)}),
            results + "\n" + rule(22) + "\n" + vars + kFooter22);
  EXPECT_EQ(render_row_layout(s, opts(80, 5, 10, MetadataPlacement::Hide, TableLayout::Row)),
            "x     1     0\ny   3.0  0.25" + std::string(kFooter22));
  EXPECT_EQ(render_row_layout(s, opts(80, 5, 10, MetadataPlacement::After, TableLayout::Row, 4)),
            "   x     1     0\n   y   3.0  0.25\n" + rule(16) +
                "\nfeas     t     t\n raw  -2.0   1.5\nobje  -2.0   1.5\ncoun     3     1" +
                kFooter22);
}

// Traced: "x" plus 12 cells of " 1" is 25 columns, and " ..." brings it to 29 ≤ 30. A 13th cell
// would need 27 + 4 = 31. When cells are cut, the rule runs the full budget of 30.
TEST(TextSolutionRows, ManySamplesEndInDotsAsLongAsTheRule) {
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Binary, std::vector<double>(20, 1.0)});
  s.counts.assign(20, 1);
  const std::string text =
      render_row_layout(s, opts(30, 1, 10, MetadataPlacement::Hide, TableLayout::Row));
  std::string line = "x";
  for (int i = 0; i < 12; ++i) line += " 1";
  EXPECT_EQ(text, line + " ...\n\nTotal samples: 20\nUnique samples: 20\nTotal variables: 1");

  const std::string shown =
      render_row_layout(s, opts(30, 1, 10, MetadataPlacement::After, TableLayout::Row));
  EXPECT_NE(shown.find(std::string("\n").append(rule(30)).append("\n")), std::string::npos) << shown;
}

// With a limit of 10 lines, v0 to v9 are shown and the rest collapse into a "..." line, and
// rule(16) = 10 + 1 + 5. An empty solution prints a rule of the name width 10 followed only by the
// four result labels.
TEST(TextSolutionRows, MoreVariablesThanLinesAndNoColumns) {
  Solution s;
  for (int i = 0; i < 11; ++i)
    s.samples.insert(std::string("v").append(std::to_string(i)), SampleColumn{ColumnKind::Spin, {1}});
  s.counts = {1};
  const std::string text =
      render_row_layout(s, opts(80, 5, 10, MetadataPlacement::After, TableLayout::Row));
  EXPECT_NE(text.find("        v9     1\n...\n" + rule(16) + "\n  feasible     ?"), std::string::npos)
      << text;

  Solution none;
  EXPECT_EQ(render_row_layout(none, opts(80, 5, 10, MetadataPlacement::After, TableLayout::Row)),
            std::string("\n").append(rule(10)) + "\n  feasible\nraw energy\n objective\n     count" +
                "\n\nTotal samples: 0\nUnique samples: 0\nTotal variables: 0");
}

// Traced lengths: a row line is 2 * mcl + 3 bytes, so 32766 gives exactly 65535, and a column
// header is 2 * mcl + 1, so 32767 gives 65535. Both are printed whole with a budget of 1,000,000.
TEST(TextSolutionTable, BudgetsAndCountsBeyondTheWidthLimitAreKept) {
  // Widths stop at 65535, but their sum, the line budget and the number of
  // lines do not: every cell of two wide columns is shown in both layouts.
  Solution row;
  row.samples.insert("x", SampleColumn{ColumnKind::Binary, {0, 1}});
  row.counts = {1, 1};
  Solution col;
  col.samples.insert("x", SampleColumn{ColumnKind::Real, {kNaN}});
  col.samples.insert("y", SampleColumn{ColumnKind::Real, {kNaN}});
  col.counts = {1};
  for (std::uint64_t mcl : {21846u, 32766u, 32767u, 65535u}) {
    const std::string pad(mcl - 1, ' ');
    EXPECT_EQ(render_row_layout(row, opts(1'000'000, mcl, 10, MetadataPlacement::Hide, TableLayout::Row)),
              "x " + pad + "0 " + pad + "1\n\nTotal samples: 2\nUnique samples: 2\nTotal variables: 1")
        << mcl;
    const std::string nan = pad.substr(2) + "NaN";
    EXPECT_EQ(render_column_layout(col, opts(1'000'000, mcl, 10, MetadataPlacement::Hide)),
              pad + "x " + pad + "y\n" + nan + " " + nan +
                  "\n\nTotal samples: 1\nUnique samples: 1\nTotal variables: 2")
        << mcl;
  }
  // A line limit of 100,000 exceeds 65535 and still shows all 70,000 rows: one newline each plus 4
  // in the footer, and no "...".
  const std::size_t many = 70'000;
  const Solution lines = ranked(std::vector<double>(many, 0.0), std::vector<std::uint64_t>(many, 1), Sense::Min);
  const std::string text = render_column_layout(lines, opts(80, 5, 100'000, MetadataPlacement::Hide));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<std::ptrdiff_t>(many + 4));
  EXPECT_EQ(text.find("..."), std::string::npos);
}

// Traced data: z adds a third variable with a 1e15 cell, and sample 0's objective becomes NaN
// while its raw energy stays 1.5. Every combination of layout, placement and limits must give
// under 2,000,000 bytes and still reach the footer.
TEST(TextSolutionTable, ExtremeLimitsStayBoundedAndTotal) {
  Solution s = worked_example();
  s.samples.insert("z", SampleColumn{ColumnKind::Integer, {1e15, -7}});
  s.obj_values = std::vector<double>{kNaN, -2.0};
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  for (TableLayout layout : {TableLayout::Column, TableLayout::Row}) {
    for (MetadataPlacement meta :
         {MetadataPlacement::Before, MetadataPlacement::After, MetadataPlacement::Hide}) {
      // Zero and huge limits: no wrap-around, no endless loop, no huge buffer.
      for (const TableOptions& o :
           {opts(0, 0, 0, meta, layout, 0), opts(1, 1, 1, meta, layout, 1),
            opts(huge, huge, huge, meta, layout, huge), opts(4, huge, 3, meta, layout, huge)}) {
        const std::string text = render_solution_table(s, PySolOpts{o});
        EXPECT_LT(text.size(), 2'000'000u);
        EXPECT_NE(text.find("Total variables: 3"), std::string::npos);
      }
    }
  }
  // A huge width is treated as 65535: the NaN cell is padded to exactly that.
  const std::string wide = render_column_layout(s, opts(huge, huge, huge));
  // (the raw cell, a separator, 65532 blanks of padding, then the count)
  EXPECT_NE(wide.find(" 1.5" + std::string(1 + 65532, ' ') + "NaN     1"), std::string::npos);
}

}  // namespace
