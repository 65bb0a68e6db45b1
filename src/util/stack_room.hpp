// How much of the calling thread's stack is left. Walks that recurse once per
// nesting level (plans, records) and calls into code that may call them again
// ask before going deeper, so that a deep plan on a small thread stack ends in
// an error rather than running the stack out.
//
// Promises:
//  - stack_has_room_to_nest() (asked by a walk before each level) is false
//    while less than kNestReserve is left below the caller: more than the
//    deepest stretch of the framework's own code from one question to the
//    next takes (a level of the walk and, at the bottom, a built-in pass run,
//    its artifact compressed, a solution mapped back through it), with room
//    to spare.
//  - stack_has_room() (asked before calling code that may come back: a pass
//    written in Python, an if-else condition) keeps more: a quarter of the
//    thread's stack, at most 1 MB, for that code itself, and never less than
//    kHookReserve, which is kNestReserve and what such code takes before it
//    asks again (the interpreter's frames and the way back in).
//  - stack_has_room_to_answer() (asked before calling code that only answers
//    a value and may come back: a pass's name read as it goes into a plan)
//    keeps the same quarter, at most 1 MB, but never less than kNestReserve
//    alone, so that on the smallest stack such code is still called. Where
//    the stack holds more, that code gets as much room as any other that the
//    framework calls, for work of its own beside coming back.
//  - Where a walk and one of the others are asked, the caller of code that
//    comes back is refused first, and a walk only where it alone would run
//    the stack low.
//  - A stack smaller than a reserve refuses at once: a thread of 32 KiB, the
//    least a program can set, raises where a plan would nest.
//  - The reserves are four times larger in builds whose frames are larger:
//    unoptimised, or instrumented by the address sanitizer.
//  - Where the stack's extent cannot be learnt, or the caller runs on a stack
//    that is not the thread's own (a coroutine's), all three are always true.
#pragma once

#include <cstddef>

namespace ov::util {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitized = false;
#endif
#if defined(__OPTIMIZE__)
inline constexpr bool kOptimized = true;
#else
inline constexpr bool kOptimized = false;
#endif
inline constexpr std::size_t kFrameScale = kAddressSanitized || !kOptimized ? 4 : 1;
inline constexpr std::size_t kNestReserve = kFrameScale * 16 * 1024;
inline constexpr std::size_t kHookReserve = kFrameScale * 32 * 1024;

bool stack_has_room();
bool stack_has_room_to_answer();
bool stack_has_room_to_nest();

}  // namespace ov::util
