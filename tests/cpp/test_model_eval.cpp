/*
 * Checks how a Model scores a table of samples: evaluate fills in objective values, one flag list
 * per constraint and per variable bound, and overall feasibility, and it copies counts, energies,
 * timing and sense from the input. Most cases share a fixture whose small model has answers that
 * can be traced by hand. Batch results are compared bit for bit with evaluate_sample_view on
 * single rows. Errors are checked for their kind, their text and the order in which they are
 * found. Inverted binaries are read through their counterpart's column, and sample_as_solution and
 * violated_constraints each work on a single row.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "core/model_eval.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;
using ov::CoreError;
using ov::ErrorKind;

// Starts from the offset and adds each variable with its coefficient in the given order. A failed
// add is recorded as a non-fatal test failure, and the expression is still returned.
Expression linear(const SharedEnvironment& env, std::initializer_list<std::pair<VarRef, double>> terms,
                  double offset = 0.0) {
  Expression e(env, offset);
  for (const auto& [v, c] : terms) EXPECT_TRUE(e.add_assign_var(v, c).ok());
  return e;
}

// A knapsack-like model: max 3x + 2y + n subject to x + y <= 1 and n >= 1,
// x, y binary and n integer in [0, 5].
class ModelEvalFixture : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so the model exists before env copies its
  // environment_id, and the three variables go into that shared environment. Each value() presumes
  // the add succeeded.
  Model m = Model::with_new_environment(std::string("k"));
  SharedEnvironment env = m.environment_id;
  VarRef x = env.add_variable("x", Vtype::Binary, std::nullopt).value();
  VarRef y = env.add_variable("y", Vtype::Binary, std::nullopt).value();
  // The explicit bounds [0, 5] on n are what lets a sample value of 6 be flagged out of bounds
  // later on.
  VarRef n = env.add_variable("n", Vtype::Integer, LazyBounds{LazyBound::of(0), LazyBound::of(5)})
                 .value();

  // SetUp runs after member initialisation, so the variables already exist. The constraints are
  // added as pick and then least, and violated_constraints later reports them in that order.
  void SetUp() override {
    m.sense = Sense::Max;
    m.objective = linear(env, {{x, 3.0}, {y, 2.0}, {n, 1.0}});
    add("pick", linear(env, {{x, 1.0}, {y, 1.0}}), Comparator::Le, 1.0);
    add("least", linear(env, {{n, 1.0}}), Comparator::Ge, 1.0);
  }
  // A fatal assertion inside this void helper returns only from the helper, so a rejected
  // constraint ends the add but the calling test keeps running.
  void add(const std::string& name, Expression lhs, Comparator c, double rhs) {
    ASSERT_TRUE(
        m.constraints.add(Constraint::new_(std::move(lhs), rhs, c, name).value(), std::nullopt).ok());
  }
  // Columns are inserted as x, y, n, which fixes the column order the result keeps. Counts get one
  // weight-1 entry per sample, so all lengths agree unless a test trims them.
  static Solution samples(std::vector<double> xs, std::vector<double> ys, std::vector<double> ns) {
    Solution s;
    EXPECT_TRUE(s.samples.insert_binary_column("x", std::move(xs), std::nullopt).ok());
    EXPECT_TRUE(s.samples.insert_binary_column("y", std::move(ys), std::nullopt).ok());
    EXPECT_TRUE(s.samples.insert_integer_column("n", std::move(ns), std::nullopt).ok());
    s.counts.assign(s.num_samples(), 1);
    return s;
  }
};

// Tracing 3x + 2y + n over the rows: (1,0,1) gives 4; (1,1,2) gives 7 with x + y = 2 breaking
// pick; (0,1,6) gives 8 with n above 5; (0,0,0) gives 0 with n below 1. Row 2 passes both
// constraints but fails its bound, so only row 0 is feasible.
TEST_F(ModelEvalFixture, FillsResultsAndCopiesTheRest) {
  // Samples: feasible; violates "pick"; out of bounds for n; violates "least".
  Solution in = samples({1, 1, 0, 0}, {0, 1, 1, 0}, {1, 2, 6, 0});
  in.raw_energies = std::vector<double>{-1, -2, -3, -4};
  in.timing = Timing::from_total(0.25);
  in.sense = Sense::Min;  // the result keeps the solution's sense
  auto r = m.evaluate(in, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(*r->obj_values, (std::vector<double>{4, 7, 8, 0}));
  EXPECT_EQ(r->constraints.at("pick"), (FlagList{1, 0, 1, 1}));
  EXPECT_EQ(r->constraints.at("least"), (FlagList{1, 1, 1, 0}));
  EXPECT_EQ(r->variable_bounds.at("n"), (FlagList{1, 1, 0, 1}));
  // x has no explicit bounds, yet it still gets one bound flag per sample.
  EXPECT_EQ(r->variable_bounds.at("x"), (FlagList{1, 1, 1, 1}));
  EXPECT_EQ(*r->feasible, (FlagList{1, 0, 0, 0}));
  EXPECT_EQ(*r->raw_energies, *in.raw_energies);
  EXPECT_EQ(r->counts, in.counts);
  EXPECT_EQ(r->timing->total, 0.25);
  EXPECT_EQ(r->sense, Sense::Min);
  EXPECT_EQ(sample_variable_names(r->samples), (std::vector<std::string>{"x", "y", "n"}));
  EXPECT_TRUE(r->check_lengths().ok());
  // The input is unchanged.
  EXPECT_FALSE(in.obj_values);
}

// Each case is built so that exactly one fault is reported first. A model variable missing from
// the sample is reported ahead of an unknown extra column such as z.
TEST_F(ModelEvalFixture, ErrorsInOrder) {
  Solution missing;
  missing.samples.insert_real_column("x", {1});
  missing.samples.insert_real_column("z", {1});
  missing.counts = {1};
  // The missing-variable error has its own "error in evaluation" wording, unlike the "variable
  // does not exist" text produced for unknown columns.
  EXPECT_EQ(m.evaluate(missing, std::nullopt).error().display(),
            "error in evaluation: variable 'y' is not contained in sample");

  // extra has every model variable plus w, which no model or environment knows.
  Solution extra = samples({1}, {0}, {1});
  extra.samples.insert_real_column("w", {0});
  EXPECT_EQ(m.evaluate(extra, std::nullopt).error().display(), "variable does not exist: w");
  // The tolerance is checked at the first column, before the unknown last
  // column is reached.
  EXPECT_EQ(m.evaluate(extra, 2.0).error().kind(), ErrorKind::InvalidTolerance);

  Solution ok = samples({1}, {0}, {1});
  // Tolerances of 1.0, just below zero, and NaN are all refused, like 2.0 above. A tolerance of
  // 0.0 is accepted by violated_constraints further down.
  for (double tol : {1.0, -1e-9, kNaN}) EXPECT_EQ(m.evaluate(ok, tol).error().kind(), ErrorKind::InvalidTolerance);
  // With no samples nothing is compared, so a bad tolerance is not reported.
  Solution empty = samples({}, {}, {});
  auto r = m.evaluate(empty, 5.0);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->obj_values->empty());
  // Each constraint name still gets a flag list, left empty, so the lists match the zero samples.
  EXPECT_EQ(r->constraints.size(), 2u);

  Solution ragged = samples({1, 0}, {0, 0}, {1, 1});
  // The columns keep two rows while counts drops to one. That mismatch is reported as a length
  // error instead of being evaluated.
  ragged.counts.pop_back();
  EXPECT_EQ(m.evaluate(ragged, std::nullopt).error().kind(), ErrorKind::SampleIncorrectLength);
}

// A model with no variables, no constraints and an objective offset of 5 scores every sample as 5.
// Every sample is feasible because nothing can fail.
TEST_F(ModelEvalFixture, ModelWithoutVariablesOrConstraints) {
  Model bare = Model::with_new_environment(std::nullopt);
  bare.objective.offset = 5.0;
  Solution s;
  s.samples.insert_real_column("q", {1.0, 2.0});
  s.counts = {1, 1};
  // Columns must still name variables of the model's environment.
  EXPECT_EQ(bare.evaluate(s, std::nullopt).error().kind(), ErrorKind::VariableNotExisting);
  // Once q is in the environment, the same column is accepted even though neither the objective
  // nor any constraint uses it.
  ASSERT_TRUE(bare.environment_id.add_variable("q", Vtype::Real, std::nullopt).ok());
  auto r = bare.evaluate(s, std::nullopt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r->obj_values, (std::vector<double>{5.0, 5.0}));
  EXPECT_TRUE(r->constraints.empty());
  EXPECT_EQ(*r->feasible, (FlagList{1, 1}));
}

// With objective x + 10(1 − x), the rows x = 1 and x = 0 give 1 and 10. If the ~x column of ones
// were read, the first row would give 11 instead.
TEST_F(ModelEvalFixture, InvertedBinaryReadsItsCounterpart) {
  VarRef nx = x.not_().value();
  m.objective = linear(env, {{x, 1.0}, {nx, 10.0}});
  Solution s = samples({1, 0}, {0, 0}, {1, 1});
  // A column under the inverted variable's own name is not read for values.
  ASSERT_TRUE(s.samples.insert_binary_column("~x", {1, 1}, std::nullopt).ok());
  auto r = m.evaluate(s, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(*r->obj_values, (std::vector<double>{1.0, 10.0}));
  // The one-row path must agree with the batch path on both rows, inversion included.
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(*evaluate_sample_view(m.objective, s, i), (*r->obj_values)[i]);

  // Without the counterpart's column every evaluation fails alike, naming
  // the counterpart.
  Model only_inverted = Model::new_(std::nullopt, Sense::Min, env);
  only_inverted.objective = linear(env, {{nx, 1.0}});
  Solution no_x;
  no_x.samples.insert_real_column("y", {0});
  no_x.counts = {1};
  const CoreError errors[] = {only_inverted.evaluate(no_x, std::nullopt).error(),
                              evaluate_sample_view(only_inverted.objective, no_x, 0).error(),
                              evaluate_on_samples(only_inverted.objective, no_x).error()};
  for (const CoreError& e : errors) {
    EXPECT_EQ(e.kind(), ErrorKind::VariableNotExisting);
    EXPECT_EQ(e.display(), "variable does not exist: x");
  }
}

// Enough samples to cross the evaluator's block boundaries and end inside a
// block: every result must match the one-sample evaluation and the rules.
TEST_F(ModelEvalFixture, ManySamplesMatchOneSampleRules) {
  // An inverted binary, a bounded real r, a quadratic r·n entry, a third-order entry and an
  // objective offset send every kind of term through the block evaluation. "mix" then requires (1
  // − x) + r = 1.
  VarRef nx = x.not_().value();
  VarRef r = env.add_variable("r", Vtype::Real, LazyBounds{LazyBound::of(-1), LazyBound::of(1)})
                 .value();
  m.objective = linear(env, {{x, 3.0}, {nx, -2.0}, {r, 0.5}}, 0.25);
  m.objective.quadratic.emplace();
  m.objective.quadratic->entry(r.index(), n.index()) = 1.5;
  m.objective.higher_order.emplace();
  m.objective.higher_order->entry(std::vector<std::uint32_t>{0, 2, 3}) = -1.0;
  add("mix", linear(env, {{nx, 1.0}, {r, 1.0}}), Comparator::Eq, 1.0);

  std::mt19937 rng(5);
  // Enough blocks for the evaluation to run ranges of them on several threads.
  const std::size_t count = 6001;
  std::vector<double> xs(count), ys(count), ns(count), rs(count);
  for (std::size_t i = 0; i < count; ++i) {
    // x and y are drawn from {0, 1} and n from 0..6. r comes from (k % 5) / 2 − 1, so it lies in
    // {−1, −0.5, 0, 0.5, 1}.
    xs[i] = static_cast<double>(rng() % 2);
    ys[i] = static_cast<double>(rng() % 2);
    ns[i] = static_cast<double>(rng() % 7);  // 6 lies outside [0, 5]
    // On every fifth row r equals x, so (1 − x) + x = 1 satisfies "mix" exactly on at least those
    // rows.
    rs[i] = i % 5 == 0 ? xs[i] : static_cast<double>(rng() % 5) / 2.0 - 1.0;
  }
  Solution s = samples(xs, ys, ns);
  s.samples.insert_real_column("r", rs);
  auto res = m.evaluate(s, std::nullopt);
  ASSERT_TRUE(res.ok()) << res.error().display();
  ASSERT_TRUE(res->check_lengths().ok());

  std::size_t feasible_count = 0;
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    // Comparing bit patterns instead of values means any rounding difference, or a different sign
    // of zero, between the batch and one-sample paths fails the check.
    EXPECT_EQ(std::bit_cast<std::uint64_t>((*res->obj_values)[i]),
              std::bit_cast<std::uint64_t>(*evaluate_sample_view(m.objective, s, i)));
    bool feasible = true;
    for (const auto& [name, c] : m.constraints) {
      // Each constraint is recomputed from the one-sample value with the default tolerance.
      // Expected feasibility is the AND of every constraint flag and every column's bound flag.
      const bool holds = *compare_with_tolerance(
          c.comparator, *evaluate_sample_view(c.lhs, s, i), c.rhs, std::nullopt);
      EXPECT_EQ(res->constraints.at(name)[i], holds) << name;
      feasible = feasible && holds;
    }
    for (const auto& [name, column] : s.samples) {
      // Each column is checked against its variable's bounds in the environment, using
      // kDefaultTolerance just as the evaluation does when no tolerance is given.
      const Bounds bounds = env.get_variable(name).value().bounds().value();
      const bool inside = within_bounds(column.values[i], bounds, kDefaultTolerance);
      EXPECT_EQ(res->variable_bounds.at(name)[i], inside) << name;
      feasible = feasible && inside;
    }
    EXPECT_EQ((*res->feasible)[i], feasible);
    feasible_count += feasible;
  }
  // Both outcomes occur, so the flags are not trivially constant.
  EXPECT_GT(feasible_count, 0u);
  EXPECT_LT(feasible_count, count);
}

// Row 2 is x = 1, y = 1, n = 3. Its objective is 3 + 2 + 3 = 8 and pick fails with x + y = 2, so
// the row is infeasible. n lies inside [0, 5], and the count 6 and energy −3 are the third
// entries.
TEST_F(ModelEvalFixture, SampleAsSolutionKeepsOneRowOfEveryList) {
  Solution in = samples({1, 0, 1}, {0, 1, 1}, {1, 2, 3});
  in.counts = {4, 5, 6};
  in.raw_energies = std::vector<double>{-1, -2, -3};
  in.sense = Sense::Max;
  in.timing = Timing::from_total(0.5);
  Solution evaluated = m.evaluate(in, std::nullopt).value();
  auto row = evaluated.sample_as_solution(2);
  ASSERT_TRUE(row.ok()) << row.error().display();
  EXPECT_EQ(sample_variable_names(row->samples), (std::vector<std::string>{"x", "y", "n"}));
  // The one-row copy keeps n's integer column kind, not only its value.
  EXPECT_EQ(row->samples.find("n")->kind, ColumnKind::Integer);
  EXPECT_EQ(row->samples.find("n")->values, (std::vector<double>{3}));
  EXPECT_EQ(row->counts, (std::vector<std::uint64_t>{6}));
  EXPECT_EQ(*row->raw_energies, (std::vector<double>{-3}));
  EXPECT_EQ(*row->obj_values, (std::vector<double>{3 + 2 + 3}));
  EXPECT_EQ(*row->feasible, (FlagList{0}));
  EXPECT_EQ(row->constraints.at("pick"), (FlagList{0}));
  EXPECT_EQ(row->variable_bounds.at("n"), (FlagList{1}));
  EXPECT_EQ(row->timing->total, 0.5);
  EXPECT_EQ(row->sense, Sense::Max);
  EXPECT_TRUE(row->check_lengths().ok());
  // Absent lists stay absent; the one-row copy evaluates like its source row.
  auto plain = in.sample_as_solution(1);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->obj_values);
  EXPECT_FALSE(plain->feasible);
  EXPECT_EQ(*m.evaluate(*plain, std::nullopt)->obj_values, (std::vector<double>{4}));
}

// The messages give the requested row and then the length that refused it. The index is checked
// against every list, so two-row columns don't help once counts or a flag list holds a single
// entry.
TEST_F(ModelEvalFixture, SampleAsSolutionRefusesARowPastAnyList) {
  Solution in = samples({1, 0}, {0, 1}, {1, 2});
  EXPECT_EQ(in.sample_as_solution(2).error().display(), "index out of bounds: 2, is 2");
  in.counts.pop_back();  // shortened after a view of row 1 was made
  EXPECT_EQ(in.sample_as_solution(1).error().display(), "index out of bounds: 1, is 1");
  Solution flags = samples({1, 0}, {0, 1}, {1, 2});
  flags.constraints.emplace("c", FlagList{1});
  EXPECT_EQ(flags.sample_as_solution(1).error().display(), "index out of bounds: 1, is 1");
  EXPECT_TRUE(flags.sample_as_solution(0).ok());
}

// With cap n ≤ 2 added, row 0 has x + y = 2 and n = 3, so both pick and cap fail. Names come back
// in the order the constraints were added.
TEST_F(ModelEvalFixture, ViolatedConstraintsCopiesTheFailingOnesInOrder) {
  add("cap", linear(env, {{n, 1.0}}), Comparator::Le, 2.0);
  Solution s = samples({1, 1, 0}, {1, 0, 0}, {3, 1, 0});
  auto names = [](const ConstraintCollection& cc) {
    std::vector<std::string> out;
    for (const auto& [key, c] : cc) out.push_back(key);
    return out;
  };
  // Row 0 violates pick and cap, row 1 nothing, row 2 least.
  auto r0 = m.violated_constraints(s, 0, std::nullopt);
  ASSERT_TRUE(r0.ok()) << r0.error().display();
  EXPECT_EQ(names(*r0), (std::vector<std::string>{"pick", "cap"}));
  EXPECT_EQ(r0->find("cap")->rhs, 2.0);
  // The copied constraint keeps its explicit name, so auto_name stays false.
  EXPECT_FALSE(r0->find("cap")->auto_name);
  EXPECT_TRUE(m.violated_constraints(s, 1, std::nullopt)->empty());
  EXPECT_EQ(names(*m.violated_constraints(s, 2, std::nullopt)), (std::vector<std::string>{"least"}));

  // The tolerance decides near misses; a bad one is reported at the first
  // comparison, a row past a column as an index error.
  add("near", linear(env, {{x, 1.0}}), Comparator::Eq, 1.0000001);
  Solution one = samples({1}, {0}, {1});
  EXPECT_TRUE(m.violated_constraints(one, 0, std::nullopt)->empty());
  EXPECT_EQ(names(*m.violated_constraints(one, 0, 0.0)), (std::vector<std::string>{"near"}));
  EXPECT_EQ(m.violated_constraints(one, 0, 1.5).error().kind(), ErrorKind::InvalidTolerance);
  // The sample has one row, so row 1 is refused with index 1 and length 1.
  EXPECT_EQ(m.violated_constraints(one, 1, std::nullopt).error().display(), "index out of bounds: 1, is 1");
  Solution no_y;
  no_y.samples.insert_real_column("x", {1});
  no_y.counts = {1};
  // Unlike evaluate, this reports a variable missing from the sample as a nonexistent variable,
  // without the evaluation wording.
  EXPECT_EQ(m.violated_constraints(no_y, 0, std::nullopt).error().display(), "variable does not exist: y");

  // Without constraints nothing is read or checked.
  Model bare = Model::new_(std::nullopt, Sense::Min, env);
  EXPECT_TRUE(bare.violated_constraints(Solution{}, 7, 9.0)->empty());
}

// "inv" requires 1 − x = 1. Row 0 has x = 1, so nx = 0 and inv is reported; row 1 has x = 0, and
// inv holds.
TEST_F(ModelEvalFixture, ViolatedConstraintsReadInvertedBinariesFromTheirCounterpart) {
  VarRef nx = x.not_().value();
  add("inv", linear(env, {{nx, 1.0}}), Comparator::Eq, 1.0);
  Solution s = samples({1, 0}, {0, 0}, {1, 1});
  auto r = m.violated_constraints(s, 0, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_TRUE(r->find("inv"));
  EXPECT_FALSE(m.violated_constraints(s, 1, std::nullopt)->find("inv"));
}

TEST(ExpressionOnSamples, DenseSampleRules) {
  SharedEnvironment env;
  VarRef x = env.add_variable("x", Vtype::Binary, std::nullopt).value();
  VarRef y = env.add_variable("y", Vtype::Real, std::nullopt).value();
  // o is declared directly as an inverted binary, so it has no counterpart to read a value from.
  VarRef orphan = env.add_variable("o", Vtype::InvertedBinary, std::nullopt).value();
  VarRef nx = x.not_().value();

  Expression e = linear(env, {{x, 1.0}, {nx, 1.0}});
  Solution s;
  s.samples.insert_real_column("x", {1.0});
  s.counts = {1};
  EXPECT_EQ(*evaluate_sample_view(e, s, 0), 1.0);  // 1.0 + (1 - 1.0)

  // An inverted variable without counterpart fails before any lookup, even
  // when an earlier variable is missing from the sample.
  Expression with_orphan = linear(env, {{y, 1.0}, {orphan, 1.0}});
  EXPECT_EQ(evaluate_sample_view(with_orphan, s, 0).error().display(),
            "invalid inversion: o");
  Expression needs_y = linear(env, {{x, 1.0}, {y, 2.0}});
  EXPECT_EQ(evaluate_sample_view(needs_y, s, 0).error().display(), "variable does not exist: y");
  // A variable with only a zero coefficient needs no value.
  Expression zero_y = linear(env, {{x, 1.0}, {y, 2.0}, {y, -2.0}});
  EXPECT_EQ(*evaluate_sample_view(zero_y, s, 0), 1.0);
  // Past the end of the columns is refused, not read.
  EXPECT_EQ(evaluate_sample_view(e, s, 1).error().kind(), ErrorKind::IndexOutOfBounds);

  // The dictionary path ignores keys the expression does not use. With x = 0 and y = 0.5, x + 2y
  // gives 1, and x + (1 − x) gives 1.
  SampleDict dict;
  dict.emplace("y", 0.5);
  dict.emplace("x", 0.0);
  dict.emplace("unrelated", 9.0);
  EXPECT_EQ(*evaluate_dict(needs_y, dict), 1.0);
  EXPECT_EQ(*evaluate_dict(e, dict), 1.0);
  SampleDict no_x{{"y", 1.0}};
  EXPECT_EQ(evaluate_dict(e, no_x).error().display(), "variable does not exist: x");
}

// "v{i}", built by appending: `"v" + std::to_string(i)` trips a false
// -Wrestrict in g++ 12.
std::string v_name(int i) {
  std::string name = "v";
  name += std::to_string(i);
  return name;
}

// Random coefficients over twelve variables, with every third one binary, are combined with an
// inverted v0 and random quadratic and three-index entries. Repeated index pairs and triples
// accumulate through +=.
TEST(ExpressionOnSamples, ColumnWiseMatchesPerSampleBitForBit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coef(-3.0, 3.0);
  SharedEnvironment env;
  std::vector<VarRef> vars;
  for (int i = 0; i < 12; ++i)
    vars.push_back(env.add_variable(v_name(i), i % 3 ? Vtype::Real : Vtype::Binary,
                                    std::nullopt)
                       .value());
  VarRef nv0 = vars[0].not_().value();
  Expression e(env, 0.125);
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(e.add_assign_var(vars[i], coef(rng)).ok());
  ASSERT_TRUE(e.add_assign_var(nv0, coef(rng)).ok());
  e.quadratic.emplace();
  for (int k = 0; k < 20; ++k)
    e.quadratic->entry(rng() % 12, rng() % 12) += coef(rng);
  e.higher_order.emplace();
  for (int k = 0; k < 10; ++k) {
    std::vector<std::uint32_t> list{static_cast<std::uint32_t>(rng() % 12),
                                    static_cast<std::uint32_t>(rng() % 12),
                                    static_cast<std::uint32_t>(rng() % 12)};
    e.higher_order->entry(list) += coef(rng);
  }

  Solution s;
  const std::size_t n = 203;  // not a multiple of any block size
  for (int i = 0; i < 12; ++i) {
    std::vector<double> col(n);
    // Binary variables get 0 or 1 and real ones get random values, though every column is stored
    // as a real column.
    for (auto& v : col) v = i % 3 ? coef(rng) : static_cast<double>(rng() % 2);
    s.samples.insert_real_column(v_name(i), std::move(col));
  }
  s.counts.assign(n, 1);
  auto all = evaluate_on_samples(e, s);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), n);
  for (std::size_t j = 0; j < n; ++j)
    EXPECT_EQ(std::bit_cast<std::uint64_t>((*all)[j]),
              std::bit_cast<std::uint64_t>(*evaluate_sample_view(e, s, j)))
        << j;
  // An empty solution yields an empty result, not an error.
  EXPECT_TRUE(evaluate_on_samples(e, Solution{})->empty());
}

}  // namespace
