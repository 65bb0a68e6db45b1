/*
 * Timer::start pairs a wall-clock reading with a steady-clock reading and creates a fresh
 * IntervalRecord. Each SubTimer made by Timer::record appends its steady-clock duration to that
 * shared record when stopped. Timer::stop measures the span on the steady clock, derives the end
 * time from it and copies the record. Tick counts are turned into seconds by splitting whole
 * seconds from the remainder.
 */
#include "core/timing.hpp"

#include <mutex>

namespace ov::core {

TimePoint TimePoint::now() {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  // duration_cast truncates toward zero to 100 ns ticks, so a wall clock set before the epoch
  // yields negative ticks.
  return TimePoint{duration_cast<duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(
                       since_epoch)
                       .count()};
}

double ticks_to_seconds(std::int64_t ticks) {
  const std::int64_t whole = ticks / kTicksPerSecond;
  // C++ division truncates, so for negative ticks both parts are non-positive: -15000000 gives
  // whole -1 and nanos -500000000, i.e. -1.5 s.
  const std::int64_t nanos = (ticks % kTicksPerSecond) * 100;
  // For example, 12345678 ticks gives whole 1 and nanos 234567800, so the result is 1.2345678.
  return static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
}

double TimePoint::unix_seconds() const { return ticks_to_seconds(ticks); }

Timing Timing::from_total(double total) {
  Timing t;
  t.total = total;
  return t;
}

bool Timing::eq(const Timing& a, const Timing& b) {
  // The test is a negated ==, so a NaN total on either side makes the timings unequal.
  if (!(a.total == b.total)) return false;
  if (a.start != b.start || a.end != b.end) return false;
  if (a.timings.size() != b.timings.size()) return false;
  // With equal sizes and every name of a found in b with a matching list, both hold the same names
  // in any order.
  for (const auto& [name, list] : a.timings) {
    const auto* other = b.timings.find_ptr(name);
    if (!other || other->size() != list.size()) return false;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!(list[i] == (*other)[i])) return false;
  }
  return true;
}

void IntervalRecord::append(std::string_view name, double seconds) {
  // The lock is exclusive because sub-timers on other threads may append to this record while
  // snapshot reads it under a shared lock.
  std::unique_lock lock(mutex_);
  if (auto* list = map_.find_ptr(name)) {
    list->push_back(seconds);
  } else {
    map_.emplace(std::string(name), std::vector<double>{seconds});
  }
}

DurationMap IntervalRecord::snapshot() const {
  std::shared_lock lock(mutex_);
  // The result is a copy, so appends made after the lock is released do not change it.
  return map_;
}

Instant Instant::now() { return Instant{TimePoint::now(), std::chrono::steady_clock::now()}; }

std::int64_t Instant::ticks_until(const Instant& later) const {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(later.mono - mono).count();
  // The remainder below 100 ns is dropped, and a `later` reading that is not after this one gives
  // 0.
  return ns > 0 ? ns / 100 : 0;
}

Timer Timer::start() {
  Timer t;
  t.start_ = Instant::now();
  t.intervals_ = std::make_shared<IntervalRecord>();
  return t;
}

SubTimer Timer::record(std::string name) const {
  return SubTimer(std::move(name), intervals_, Instant::now());
}

Timing Timer::stop() const {
  const Instant end = Instant::now();
  const std::int64_t d = start_.ticks_until(end);
  Timing t;
  t.start = start_.wall;
  // The end comes from the steady-clock span, not from a second wall-clock read.
  t.end = TimePoint{start_.wall.ticks + d};
  t.total = ticks_to_seconds(d);
  t.timings = intervals_->snapshot();
  return t;
}

Result<double> SubTimer::stop() {
  if (!record_) return CoreError(ErrorKind::Internal, "timer already stopped");
  const Instant end = Instant::now();
  const double seconds = ticks_to_seconds(start_.ticks_until(end));
  record_->append(name_, seconds);
  // Releasing the record marks this sub-timer stopped, so a second stop takes the error branch
  // above.
  record_.reset();
  name_.clear();
  return seconds;
}

}  // namespace ov::core
