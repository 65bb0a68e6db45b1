// Timing: how long a run took (a total, optional start and end times and
// named durations), and the running timers that produce it.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "util/index_map.hpp"

namespace ov::core {

// A time of day: 100-nanosecond ticks of the system wall clock since
// 1970-01-01T00:00:00 UTC.
struct TimePoint {
  std::int64_t ticks = 0;

  static TimePoint now();
  // Whole seconds plus the remaining nanoseconds, as seconds since the epoch.
  double unix_seconds() const;
  auto operator<=>(const TimePoint&) const = default;
};

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Seconds in a tick count: (d div 10^7) + ((d mod 10^7) * 100) / 10^9.
double ticks_to_seconds(std::int64_t ticks);

// Named durations in seconds, names in order of first recording.
using DurationMap = util::IndexMap<std::string, std::vector<double>>;

struct Timing {
  std::optional<TimePoint> start;
  std::optional<TimePoint> end;
  double total = 0.0;
  DurationMap timings;

  // A timing with neither time and no named durations.
  static Timing from_total(double total);

  // Equal totals (NaN never equal, so such a timing is unequal to itself),
  // equal start and end ticks, and the same names with element-wise equal
  // lists; the order of the names is ignored. Not an operator== because it is
  // not reflexive.
  static bool eq(const Timing& a, const Timing& b);
};

// The durations recorded while a timer runs, shared by the timer, its copies
// and its sub-timers.
class IntervalRecord {
 public:
  // Appends to the name's list, or adds the name at the end with that value.
  void append(std::string_view name, double seconds);
  DurationMap snapshot() const;

 private:
  mutable std::shared_mutex mutex_;
  DurationMap map_;
};

// A monotonic reading together with the wall-clock reading taken with it.
// Durations come from the monotonic clock, so a wall clock that is set back
// never makes a duration negative.
struct Instant {
  TimePoint wall;
  std::chrono::steady_clock::time_point mono;

  static Instant now();
  // Ticks from this instant to `later` on the monotonic clock (never negative).
  std::int64_t ticks_until(const Instant& later) const;
};

class SubTimer;

// A running timer. Copies share the start and the interval record and are
// stopped independently.
class Timer {
 public:
  static Timer start();

  TimePoint start_time() const { return start_.wall; }
  const std::shared_ptr<IntervalRecord>& intervals() const { return intervals_; }

  // A sub-timer named `name` that starts counting now.
  SubTimer record(std::string name) const;

  // A timing from the start to now with a copy of the record as it is now.
  // The end is the start plus the monotonic duration, so end >= start and
  // total = end - start hold even when the wall clock was set back.
  Timing stop() const;

 private:
  Timer() = default;

  Instant start_;
  std::shared_ptr<IntervalRecord> intervals_;
};

// A named sub-timer of a Timer: when stopped it appends its duration to the
// timer's record. It can be stopped once.
class SubTimer {
 public:
  SubTimer(std::string name, std::shared_ptr<IntervalRecord> record, Instant start)
      : name_(std::move(name)), record_(std::move(record)), start_(start) {}

  bool stopped() const { return !record_; }
  // The duration in seconds, appended under the name. A second stop fails with
  // Internal "timer already stopped".
  Result<double> stop();

 private:
  std::string name_;
  std::shared_ptr<IntervalRecord> record_;
  Instant start_;
};

}  // namespace ov::core
