/*
 * Checks random_solution(env, n, seed), which fills n samples for each variable of a
 * SharedEnvironment from a ChaCha12 stream seeded with seed. Draws are taken variable by variable:
 * all n for the first variable, then all n for the next. The first test can therefore replay a
 * generator with the same seed to predict every value. Bounds are validated before anything is
 * drawn, and a sample count too large to allocate throws instead of returning an error.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "core/solution_random.hpp"
#include "util/chacha.hpp"

namespace {

using namespace ov::core;
using ov::ErrorKind;

// Adds the variables in list order, which is also the order their draws are taken; EXPECT rather
// than ASSERT because gtest's ASSERT cannot be used in a function that returns a value.
SharedEnvironment env_of(std::vector<std::tuple<std::string, Vtype, std::optional<LazyBounds>>> vars) {
  SharedEnvironment env;
  for (auto& [name, vtype, bounds] : vars) EXPECT_TRUE(env.add_variable(name, vtype, bounds).ok());
  return env;
}

LazyBounds bounds(LazyBound lo, LazyBound hi) { return LazyBounds{lo, hi}; }

TEST(RandomSolution, DrawsVariableByVariableFromTheSeededStream) {
  SharedEnvironment env = env_of({{"x", Vtype::Binary, std::nullopt},
                                  {"s", Vtype::Spin, std::nullopt},
                                  {"i", Vtype::Integer, bounds(LazyBound::of(0), LazyBound::of(1))}});
  auto drawn = random_solution(env, 5, 42);
  ASSERT_TRUE(drawn.ok());
  const Solution& s = drawn.value();
  // The replay must consume the stream in the same order: five draws for x, then five for s, then
  // five for i.
  ov::util::ChaCha12 rng = ov::util::ChaCha12::from_seed(42);
  // A binary sample takes the top bit of one 32-bit word: shifting right by 31 leaves 0 or 1.
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(s.samples.value("x", k), (rng.next_u32() >> 31) ? 1.0 : 0.0);
  // A spin sample uses the same top bit but maps 0 to -1 instead of 0.
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(s.samples.value("s", k), (rng.next_u32() >> 31) ? 1.0 : -1.0);
  const ov::util::UniformInt ints(0, 1);
  // The integer draws continue from where the spin draws stopped, using UniformInt over the closed
  // range 0 to 1.
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(s.samples.value("i", k), static_cast<double>(ints.draw(rng)));
  EXPECT_EQ(s.counts, (std::vector<std::uint64_t>(5, 1)));
  EXPECT_TRUE(s.timing.has_value());
  EXPECT_TRUE(s.check_lengths().ok());
}

TEST(RandomSolution, InvertedBinaryTakesNoDrawAndNoColumn) {
  SharedEnvironment env = env_of({{"x", Vtype::Binary, std::nullopt}});
  // not_() creates an inverted twin of x in the environment; comparing the whole sample map with
  // one from an environment without the twin shows the twin adds no column and leaves x's draws
  // unchanged.
  ASSERT_TRUE(env.variables()[0].not_().ok());
  auto with_twin = random_solution(env, 8, 7);
  auto alone = random_solution(env_of({{"x", Vtype::Binary, std::nullopt}}), 8, 7);
  ASSERT_TRUE(with_twin.ok() && alone.ok());
  EXPECT_EQ(with_twin.value().samples.map(), alone.value().samples.map());
}

TEST(RandomSolution, BoundRefusals) {
  const auto unbounded = LazyBound::unlimited();
  struct Case {
    Vtype vtype;
    LazyBounds b;
    std::string text;  // empty: accepted
  };
  // An empty text marks an accepted case: an unbounded integer passes, an unbounded real is
  // refused as a non-finite range, and a real bounded only below passes; an integer upper bound
  // one past the largest signed 64-bit value is refused.
  const Case cases[] = {
      {Vtype::Integer, bounds(LazyBound::of(0), LazyBound::of(9223372036854775808.0)), "unexpected bounds."},
      {Vtype::Integer, bounds(LazyBound::of(3), LazyBound::of(2)),
       "low > high (or equal if exclusive) in uniform distribution"},
      {Vtype::Integer, bounds(unbounded, unbounded), ""},
      {Vtype::Real, bounds(LazyBound::of(2), LazyBound::of(1)),
       "low > high (or equal if exclusive) in uniform distribution"},
      {Vtype::Real, bounds(unbounded, unbounded), "Non-finite range in uniform distribution"},
      {Vtype::Real, bounds(LazyBound::of(0), unbounded), ""},
  };
  for (const Case& c : cases) {
    // Checked before any draw, so also without samples.
    auto drawn = random_solution(env_of({{"v", c.vtype, c.b}}), 0, 1);
    if (c.text.empty()) {
      EXPECT_TRUE(drawn.ok()) << drawn.error().display();
      continue;
    }
    ASSERT_FALSE(drawn.ok()) << c.text;
    EXPECT_EQ(drawn.error().kind(), ErrorKind::RandomSampling);
    EXPECT_EQ(drawn.error().text(), c.text);
  }
}

TEST(RandomSolution, ACountTooLargeToHoldFailsBeforeDrawing) {
  // The failure surfaces as std::bad_alloc from allocating UINT64_MAX entries, not as an error
  // Result.
  EXPECT_THROW((void)random_solution(env_of({{"x", Vtype::Binary, std::nullopt}}), UINT64_MAX, 1), std::bad_alloc);
}

}  // namespace
