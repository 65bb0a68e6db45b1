// Work split into ranges that run on threads of their own. Callers keep the
// results those of one thread: each range writes only its own entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace ov::util {

// The number of cores, at least 1.
inline std::size_t core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

// Calls run(begin, end) for consecutive ranges that cover [0, n), on up to
// `ranges` threads (this one included); every range but the last is a
// multiple of `grain` long. Runs inline for one range. A range whose thread
// cannot be started runs on this thread; an exception (a fault) thrown in a
// range is carried back and rethrown here once every range has ended.
template <class F>
void run_in_ranges(std::size_t n, std::size_t grain, std::size_t ranges, F&& run) {
  const std::size_t grains = (n + grain - 1) / grain;
  ranges = std::min(ranges, grains);
  if (ranges <= 1) {
    run(std::size_t{0}, n);
    return;
  }
  const std::size_t per = (grains + ranges - 1) / ranges * grain;
  std::vector<std::exception_ptr> faults(ranges);
  auto guarded = [&](std::size_t slot, std::size_t begin, std::size_t end) {
    try {
      run(begin, end);
    } catch (...) {
      faults[slot] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(ranges - 1);
  std::size_t slot = 1;
  for (std::size_t begin = per; begin < n; begin += per, ++slot) {
    const std::size_t end = std::min(n, begin + per);
    try {
      threads.emplace_back(guarded, slot, begin, end);
    } catch (const std::system_error&) {
      guarded(slot, begin, end);
    }
  }
  guarded(0, 0, std::min(n, per));
  for (auto& t : threads) t.join();
  for (const auto& f : faults)
    if (f) std::rethrow_exception(f);
}

}  // namespace ov::util
