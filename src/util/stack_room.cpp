#include "util/stack_room.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace ov::util {

namespace {

// What code that may come back keeps for itself on a large stack.
inline constexpr std::size_t kLargeStackReserve = std::size_t{1} << 20;

// A quarter of the thread's stack, at most kLargeStackReserve and at least
// `floor`.
std::size_t quarter_at_least(std::size_t floor, std::size_t size) {
  return std::max(floor, std::min(kLargeStackReserve, size / 4));
}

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

// More than the reserve that `reserve(stack size)` gives is left below the
// caller's frame.
template <typename Reserve>
[[gnu::noinline]] bool room_above(Reserve reserve) {
  const StackExtent& extent = this_thread_stack();
  if (extent.floor == nullptr) return true;
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  // A frame outside the thread's own stack runs on one that a library made
  // (a coroutine's), whose extent is unknown here.
  if (here <= extent.floor || here > extent.floor + extent.size) return true;
  return static_cast<std::size_t>(here - extent.floor) > reserve(extent.size);
}

}  // namespace

bool stack_has_room() {
  return room_above([](std::size_t size) { return quarter_at_least(kHookReserve, size); });
}

bool stack_has_room_to_answer() {
  return room_above([](std::size_t size) { return quarter_at_least(kNestReserve, size); });
}

bool stack_has_room_to_nest() {
  return room_above([](std::size_t) { return kNestReserve; });
}

}  // namespace ov::util
