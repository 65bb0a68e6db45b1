// How much of the calling thread's stack is left. Walks that recurse once per
// nesting level (plans, records) and calls into code that may call them again
// ask before going deeper, so that a deep plan on a small thread stack ends in
// an error rather than running the stack out.
//
// Promises:
//  - stack_has_room() (asked before calling code that may come back) is false
//    while less than a reserve of the thread's stack (1 MB, or a quarter of a
//    smaller stack) is left below the caller.
//  - stack_has_room_to_nest() (asked by a walk before each level) keeps half
//    that reserve: where both are asked, the caller of code that comes back
//    is refused first, and a walk only where it alone would run the stack low.
//  - Where the stack's extent cannot be learnt, or the caller runs on a stack
//    that is not the thread's own (a coroutine's), both are always true.
#pragma once

namespace ov::util {

bool stack_has_room();
bool stack_has_room_to_nest();

}  // namespace ov::util
