#include "util/stack_room.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "small_stack.hpp"

namespace ov::util {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// How far below the caller's frame this thread's stack ends.
std::size_t left_below_here() {
  pthread_attr_t attr;
  void* low = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
  EXPECT_EQ(pthread_attr_getstack(&attr, &low, &size), 0);
  pthread_attr_destroy(&attr);
  return static_cast<std::size_t>(static_cast<const char*>(__builtin_frame_address(0)) -
                                  static_cast<const char*>(low));
}

// Goes deeper, a few hundred bytes a level, until `question` first says no,
// and gives what was left below the level that asked; 0 if the first asking
// already said no.
[[gnu::noinline]] std::size_t left_at_refusal(bool (*question)(), int depth = 0) {
  volatile char frame[256];
  frame[0] = 1;
  if (!question()) return depth == 0 ? 0 : left_below_here();
  std::size_t left = left_at_refusal(question, depth + 1);
  frame[1] = frame[0];  // keeps the frame until the call returns
  return left;
}

std::size_t quarter_within(std::size_t floor, std::size_t size) { return std::max(floor, std::min(kMiB, size / 4)); }

struct Question {
  const char* name;
  bool (*ask)();
  std::size_t (*reserve)(std::size_t stack);
};

const Question kQuestions[] = {
    {"nest", &stack_has_room_to_nest, [](std::size_t) { return kNestReserve; }},
    {"answer", &stack_has_room_to_answer, [](std::size_t s) { return quarter_within(kNestReserve, s); }},
    {"hook", &stack_has_room, [](std::size_t s) { return quarter_within(kHookReserve, s); }},
};

// On threads of every size, each question refuses once what is left below the
// caller comes down to its reserve: a fixed one for a walk, a quarter of the
// stack within bounds for code that may come back; answers keep the walk's
// floor, so that the smallest stack still has room for them.
TEST(StackRoom, EachQuestionKeepsItsReserve) {
  for (std::size_t stack : {32 * kKiB, 64 * kKiB, 128 * kKiB, 256 * kKiB, 2 * kMiB, 16 * kMiB}) {
    for (const Question& question : kQuestions) {
      std::size_t reserve = question.reserve(stack);
      std::size_t left = 0, at_start = 0;
      testing::on_stack_of(stack, [&] {
        at_start = left_below_here();
        left = left_at_refusal(question.ask);
      });
      SCOPED_TRACE(std::string(question.name) + " on " + std::to_string(stack / kKiB) + " KiB");
      if (reserve + 2 * kKiB >= at_start) {
        EXPECT_LE(left, reserve + 2 * kKiB);  // refused at once, or all but at once
      } else {
        EXPECT_GT(left + 2 * kKiB, reserve);
        EXPECT_LE(left, reserve + 2 * kKiB);
      }
    }
  }
}

}  // namespace
}  // namespace ov::util
