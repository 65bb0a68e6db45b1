/*
 * Tests the timing utilities: converting clock ticks to seconds, starting and stopping a Timer,
 * recording named durations through sub-timers, and comparing Timing records. A Timer and its
 * copies share one record of named durations. Each stop yields a Timing whose map is independent,
 * so durations recorded later reach only later stops. Sub-timers can be recorded and stopped from
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "core/timing.hpp"

namespace {

using namespace ov::core;

// Lists the names in the map's iteration order, which the tests use to check that names keep the
// order of their first recording.
std::vector<std::string> names_of(const DurationMap& m) {
  std::vector<std::string> out;
  for (const auto& [name, list] : m) out.push_back(name);
  return out;
}

// A tick is 100 nanoseconds: 10,000,000 ticks make one second, and 25,000,001 ticks make
// 2,500,000,100 ns, or 2.5000001 seconds.
TEST(TimingTicks, SecondsFromTicks) {
  EXPECT_EQ(ticks_to_seconds(0), 0.0);
  EXPECT_EQ(ticks_to_seconds(10'000'000), 1.0);
  EXPECT_EQ(ticks_to_seconds(25'000'001), 2.0 + 500'000'100 / 1e9);
  EXPECT_EQ(TimePoint{15'000'000}.unix_seconds(), 1.5);
}

// total is derived from the tick difference between end and start. A timer with no recordings
// stops with an empty map.
TEST(TimerStop, StartEndAndTotal) {
  Timer t = Timer::start();
  Timing a = t.stop();
  ASSERT_TRUE(a.start && a.end);
  EXPECT_EQ(*a.start, t.start_time());
  EXPECT_GE(a.end->ticks, a.start->ticks);
  EXPECT_EQ(a.total, ticks_to_seconds(a.end->ticks - a.start->ticks));
  EXPECT_TRUE(a.timings.empty());
  // The wall clock of the start is a time of day, not a monotonic reading.
  EXPECT_NEAR(a.start->unix_seconds(), TimePoint::now().unix_seconds(), 60.0);
}

// A repeated name appends to its existing list, so "a" appears once, ahead of "b", and holds both
// durations in recording order.
TEST(TimerStop, RecordsInOrderOfFirstName) {
  Timer t = Timer::start();
  t.intervals()->append("a", 1.0);
  t.intervals()->append("b", 2.0);
  t.intervals()->append("a", 3.0);
  Timing first = t.stop();
  EXPECT_EQ(names_of(first.timings), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(first.timings.at("a"), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(first.timings.at("b"), (std::vector<double>{2.0}));

  // A copy shares the record; a later stop sees later durations, the earlier
  // timing does not.
  Timer copy = t;
  // The sub-timer is started through the copy, yet its duration lands in the record that t also
  // reads.
  SubTimer sub = copy.record("c");
  auto secs = sub.stop();
  ASSERT_TRUE(secs.ok());
  EXPECT_GE(*secs, 0.0);
  Timing second = t.stop();
  EXPECT_FALSE(first.timings.contains("c"));
  ASSERT_TRUE(second.timings.contains("c"));
  EXPECT_EQ(second.timings.at("c"), (std::vector<double>{*secs}));
  EXPECT_EQ(second.start, first.start);
  EXPECT_GE(second.end->ticks, first.end->ticks);
}

// A second stop of the same sub-timer fails with an internal error and adds no second duration to
// the record.
TEST(TimerStop, SubTimerStopsOnce) {
  Timer t = Timer::start();
  SubTimer sub = t.record("x");
  ASSERT_TRUE(sub.stop().ok());
  EXPECT_TRUE(sub.stopped());
  auto again = sub.stop();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().display(), "internal OrvoModel error: 'timer already stopped'");
  EXPECT_EQ(t.stop().timings.at("x").size(), 1u);
}

// Four threads each record and stop 250 sub-timers under one name; a count of 1000 shows that no
// concurrent append is lost.
TEST(TimerStop, ConcurrentSubTimers) {
  Timer t = Timer::start();
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&t] {
      for (int i = 0; i < 250; ++i) ASSERT_TRUE(t.record("w").stop().ok());
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(t.stop().timings.at("w").size(), 1000u);
}

// Equality ignores the insertion order of names. It compares the set of names, every list element
// by element, and whether start and end are present. Totals compare as numbers, so 0.0 equals
// -0.0, and NaN never equals itself, even in a copy.
TEST(TimingEq, Rules) {
  Timing a = Timing::from_total(2.0);
  a.start = TimePoint{5};
  a.end = TimePoint{7};
  a.timings.emplace("x", std::vector<double>{1.0});
  a.timings.emplace("y", std::vector<double>{2.0});

  Timing reordered = Timing::from_total(2.0);
  reordered.start = TimePoint{5};
  reordered.end = TimePoint{7};
  reordered.timings.emplace("y", std::vector<double>{2.0});
  reordered.timings.emplace("x", std::vector<double>{1.0});
  EXPECT_TRUE(Timing::eq(a, reordered));

  Timing longer = a;
  longer.timings["x"].push_back(2.0);
  EXPECT_FALSE(Timing::eq(a, longer));

  Timing no_start = a;
  no_start.start.reset();
  EXPECT_FALSE(Timing::eq(a, no_start));

  Timing other_name = a;
  other_name.timings.erase("y");
  other_name.timings.emplace("z", std::vector<double>{2.0});
  EXPECT_FALSE(Timing::eq(a, other_name));

  Timing signed_zero = Timing::from_total(0.0);
  EXPECT_TRUE(Timing::eq(signed_zero, Timing::from_total(-0.0)));

  Timing nan = Timing::from_total(std::numeric_limits<double>::quiet_NaN());
  Timing nan_copy = nan;
  EXPECT_FALSE(Timing::eq(nan, nan_copy));

  // A copy shares nothing with its source.
  Timing copy = a;
  copy.timings["x"][0] = 9.0;
  EXPECT_EQ(a.timings.at("x")[0], 1.0);
}

}  // namespace
