// The bound on Python code that the framework calls calling the framework
// again: a pass's hooks, an if-else condition, an artifact's `serialize` and
// `deserialize` and a `_backward` may run a manager or map back through a
// record, which calls them again. Each such round trip takes kilobytes of C
// stack (a few in a release build, over twenty in a sanitized Debug build)
// that the interpreter's recursion limit does not measure, and that limit may
// be set far above what the stack holds. So every call into such code first
// asks stack_room_for_hook().
//
// Promises:
//  - A call is refused while less than a reserve of the thread's stack (1 MB,
//    or a quarter of a smaller stack) is left below the caller: nothing is
//    called and the error is RecursionError "maximum recursion depth exceeded
//    while calling a pass hook", which the callers wrap as they wrap every
//    failure of the hook.
//  - Nesting is otherwise bounded only by the interpreter's recursion limit,
//    which counts the hooks' own Python frames: a thread with a larger stack
//    nests deeper. Where the stack's extent cannot be learnt, only that limit
//    counts.
#pragma once

#include "python/bind/python.hpp"

namespace ov::py {

// Whether the calling thread's stack has room to call a hook. When it has
// not, RecursionError is set and the hook must not be called.
bool stack_room_for_hook();

}  // namespace ov::py
