#include "util/stack_room.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace ov::util {

namespace {

// The stack a caller keeps in reserve: what Python code called from a pass
// takes before it reaches the framework again, and what the framework takes
// before it next asks, which a run's nested pipelines (up to 99 levels) make
// up to about 850 KB in the sanitized Debug build. A quarter of a small thread
// stack at most, so that such a thread can still go some levels deep.
inline constexpr std::size_t kFullReserve = std::size_t{1} << 20;

// The lowest address of this thread's stack and its size, learnt once per
// thread; a null floor when the platform does not tell.
struct StackExtent {
  const char* floor = nullptr;
  std::size_t size = 0;
};

StackExtent learn_extent() {
  StackExtent extent;
#if defined(__GLIBC__)
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) extent = {static_cast<const char*>(low), size};
    pthread_attr_destroy(&attr);
  }
#endif
  return extent;
}

const StackExtent& this_thread_stack() {
  thread_local const StackExtent extent = learn_extent();
  return extent;
}

// More than `share` of the reserve is left below the caller's frame.
[[gnu::noinline]] bool room_above(std::size_t share) {
  const StackExtent& extent = this_thread_stack();
  if (extent.floor == nullptr) return true;
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  // A frame outside the thread's own stack runs on one that a library made
  // (a coroutine's), whose extent is unknown here.
  if (here <= extent.floor || here > extent.floor + extent.size) return true;
  const std::size_t reserve = std::min(kFullReserve, extent.size / 4) / share;
  return static_cast<std::size_t>(here - extent.floor) > reserve;
}

}  // namespace

bool stack_has_room() { return room_above(1); }

bool stack_has_room_to_nest() { return room_above(2); }

}  // namespace ov::util
