// Wall-clock timing helpers shared by the C++ benchmarks.
#pragma once

#include <algorithm>
#include <chrono>

namespace ov::bench {

using Clock = std::chrono::steady_clock;

template <typename F>
double seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest of a few runs: the machine may be busy with other work.
template <typename F>
double best_of(int runs, F&& f) {
  double best = seconds(f);
  for (int i = 1; i < runs; ++i) best = std::min(best, seconds(f));
  return best;
}

}  // namespace ov::bench
