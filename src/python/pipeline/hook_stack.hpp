// The bound on Python code that the framework calls calling the framework
// again: a pass's hooks, an if-else condition, an artifact's `serialize` and
// `deserialize` and a `_backward` may run a manager or map back through a
// record, which calls them again. Each such round trip takes kilobytes of C
// stack (a few in a release build, over twenty in a sanitized Debug build)
// that the interpreter's recursion limit does not measure, and that limit may
// be set far above what the stack holds. So every call into such code first
// asks hook_stack_refusal().
//
// Promises:
//  - A call is refused while less than the reserve that util::stack_has_room
//    keeps is left below the caller: nothing is called and the error is
//    RecursionError "maximum recursion depth exceeded while calling a pass
//    hook". Where the framework called the hook, hook_failure makes it the
//    framework's own stack limit (StackExhausted "too little stack left on
//    this thread to call a pass's Python code"), not a failure of the hook.
//  - Nesting is otherwise bounded only by the interpreter's recursion limit,
//    which counts the hooks' own Python frames: a thread with a larger stack
//    nests deeper. Where the stack's extent cannot be learnt, only that limit
//    counts.
#pragma once

#include <optional>

#include "python/bind/pyerr.hpp"
#include "python/bind/python.hpp"

namespace ov::py {

// None while the calling thread's stack has room to call a hook; else the
// refusal, and the hook must not be called.
std::optional<PyErr> hook_stack_refusal();

// Whether `err` is that refusal, as it was returned.
bool is_hook_stack_refusal(const PyErr& err);

}  // namespace ov::py
