/*
 * Checks the small renderers: bounds and lazy bounds, the float formatter, variable and
 * environment texts, the debug form of Timing, the pass-manager and pipeline tree, and the display
 * width of Unicode strings. Each test builds its values directly and compares exact strings or
 * numbers, including after a variable has been removed from its environment.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/environment.hpp"
#include "core/timing.hpp"
#include "special_floats.hpp"
#include "text/environment_text.hpp"
#include "text/plan_text.hpp"
#include "text/timing_text.hpp"
#include "text/unicode_text.hpp"

namespace {

using namespace ov::core;
using namespace ov::text;

// render_bounds prints -0.0 as "0" and 1e20 in positional form with every digit. The lazy forms
// keep "-0" and tell not_given ("None") apart from unlimited ("Unbounded"). render_f64 prints the
// shortest round-trip form, e.g. 0.1 + 0.2 gives 0.30000000000000004.
TEST(TextSmallTexts, BoundsAndLazySides) {
  EXPECT_EQ(render_bounds({Bound::of(0), Bound::of(1)}), "Bounds(lower=0, upper=1)");
  EXPECT_EQ(render_bounds({Bound::of(0), Bound::unlimited()}), "Bounds(lower=0, upper=Unbounded)");
  EXPECT_EQ(render_bounds({Bound::of(-0.0), Bound::of(1e20)}),
            "Bounds(lower=0, upper=100000000000000000000)");
  EXPECT_EQ(render_bounds({Bound::of(-2.5), Bound::of(kNaN)}), "Bounds(lower=-2.5, upper=NaN)");

  const LazyBounds none{LazyBound::not_given(), LazyBound::not_given()};
  EXPECT_EQ(render_lazy_bounds(none), std::make_pair(std::string("None"), std::string("None")));
  const LazyBounds mixed{LazyBound::of(-0.0), LazyBound::unlimited()};
  EXPECT_EQ(lazy_bounds_str(mixed), "Bounds(lower=-0, upper=Unbounded)");
  EXPECT_EQ(lazy_bounds_repr({LazyBound::of(2.5), LazyBound::not_given()}),
            "LazyBounds(lower=2.5, upper=None)");
  EXPECT_EQ(render_f64(0.1 + 0.2), "0.30000000000000004");
}

// variable_str shows only the sides that are given. A Real variable with no bounds still shows
// lower=0, both sides unlimited leaves the bare type, and Binary shows no bounds at all. The repr
// gives n id=1 because it was added second. After removal, the same handle renders its deleted
// forms, and the environment's name list leaves it out. An empty environment prints its header and
// a bare indent.
TEST(TextSmallTexts, VariablesAndEnvironment) {
  SharedEnvironment env;
  const auto b = env.add_variable("x", Vtype::Binary, std::nullopt).value();
  const auto n = env.add_variable("n", Vtype::Integer,
                                  LazyBounds{LazyBound::of(-0.0), LazyBound::of(10)}).value();
  const auto r = env.add_variable("r", Vtype::Real, std::nullopt).value();
  const auto t = env.add_variable("t", Vtype::Real,
                                  LazyBounds{LazyBound::unlimited(), LazyBound::of(2.5)}).value();
  const auto q = env.add_variable("q", Vtype::Real,
                                  LazyBounds{LazyBound::unlimited(), LazyBound::unlimited()}).value();
  EXPECT_EQ(variable_str(b), "x: Binary");
  EXPECT_EQ(variable_str(n), "n: Integer(lower=0, upper=10)");
  EXPECT_EQ(variable_str(r), "r: Real(lower=0)");
  EXPECT_EQ(variable_str(t), "t: Real(upper=2.5)");
  EXPECT_EQ(variable_str(q), "q: Real");
  const std::string id = env.id().decimal();
  EXPECT_EQ(variable_repr(n), "Variable(name=\"n\", vtype=Integer, id=1, env=" + id + ")");
  EXPECT_EQ(environment_text(env), "Environment " + id + "\n  x, n, r, t, q");

  ASSERT_TRUE(env.remove_variable(n.index()));
  EXPECT_EQ(variable_str(n), "<deleted>");
  EXPECT_EQ(variable_repr(n), "DeletedVariable(id=1, env=" + id + ")");
  env.read([](const Environment& e) {
    EXPECT_EQ(environment_variable_names(e), (std::vector<std::string>{"x", "r", "t", "q"}));
  });
  const SharedEnvironment empty;
  EXPECT_EQ(environment_text(empty), "Environment " + empty.id().decimal() + "\n  ");
}

// Whole numbers keep ".0", and 1e-5 and 1e16 use an exponent with no padding. Each entry prints
// the sum of its list: 0.25 + 0.5 = 0.75, an empty list gives -0.0, and a single infinity stays
// "inf".
TEST(TextSmallTexts, TimingUsesTheDebugForm) {
  struct Case {
    double total;
    std::vector<std::pair<std::string, std::vector<double>>> entries;
    const char* text;
  };
  const Case cases[] = {
      {1.5, {}, "Timing(total=1.5, )"},
      {2.0, {}, "Timing(total=2.0, )"},
      {1e-5, {}, "Timing(total=1e-5, )"},
      {1e16, {}, "Timing(total=1e16, )"},
      {kNaN, {}, "Timing(total=NaN, )"},
      {0.0, {{"solve", {0.25, 0.5}}, {"empty", {}}, {"big", {kInf}}},
       "Timing(total=0.0, solve=0.75, empty=-0.0, big=inf)"},
  };
  for (const auto& c : cases) {
    Timing t = Timing::from_total(c.total);
    for (const auto& [name, list] : c.entries) t.timings.emplace(name, list);
    EXPECT_EQ(render_timing(t), c.text);
  }
}

// A pipeline line gets the marker prefix and two trailing spaces, and its steps indent two more
// spaces per nesting level. The second argument of render_plan_tree is the starting indent, and
// render_pipeline starts at zero without the "PassManager" header.
TEST(TextSmallTexts, PassManagerAndPipelineTrees) {
  EXPECT_EQ(render_pass_manager({}), "PassManager\n");
  const std::string marker = "\xF0\x9F\x9B\xA2\xEF\xB8\x8F ";
  const std::vector<PlanTextStep> steps = {
      PlanTextStep::pass("A"),
      PlanTextStep::pipeline("P", {PlanTextStep::pass("B"),
                                   PlanTextStep::pipeline("Q", {PlanTextStep::pass("C")})}),
      PlanTextStep::pass("D"),
  };
  EXPECT_EQ(render_pass_manager(steps), "PassManager\nA\n" + marker + "P  \n  B\n  " + marker +
                                            "Q  \n    C\nD");
  // An empty pipeline leaves its own line break before the next step.
  const std::vector<PlanTextStep> empty = {PlanTextStep::pipeline("E", {}), PlanTextStep::pass("F")};
  EXPECT_EQ(render_plan_tree(empty, 2), "  " + marker + "E  \n\n  F");
  EXPECT_EQ(render_pipeline(steps[1]), marker + "P  \n  B\n  " + marker + "Q  \n    C");
}

// Widths count display columns, not bytes: the CJK pair takes 4, the combining U+0301 and the
// zero-width space add nothing, and an invalid byte counts 1. The three trailing bytes after "x"
// leave its width at 1.
TEST(TextSmallTexts, DisplayWidths) {
  struct Case {
    const char* text;
    std::size_t width;
  };
  const Case cases[] = {
      {"", 0},          {"abc", 3},        {"✔", 1},         {"❌", 2},  {"🔎", 2},
      {"⚙️", 2},        {"🛢️ p", 4},       {"e\u0301", 1},    {"漢字", 4}, {"\xFF", 1},
      {"a\u200Bb", 2}, {"x\xEF\xB8\x8F", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ov::text::display_width(c.text), c.width) << c.text;
}

}  // namespace
