// The bound on Python code that the framework calls calling the framework
// again: a pass's hooks, an if-else condition, an artifact's `serialize` and
// `deserialize` and a `_backward` may run a manager or map back through a
// record, which calls them again, and a pass's `name()` may build a manager
// of it, which reads its name again. Each such round trip takes kilobytes of
// C stack (a few in a release build, over twenty in a sanitized Debug build)
// that the interpreter's recursion limit does not measure, and that limit may
// be set far above what the stack holds. So every call into such code first
// asks hook_stack_refusal() or, for a pass's answers, answer_stack_refusal().
//
// Promises:
//  - A call is refused while less than the reserve is left below the caller:
//    for code that does a step's work (`_forward`, `_run`, `_backward`,
//    `serialize`, `deserialize`, a class looked up by name), the one that
//    util::stack_has_room keeps; for a pass's answers read as it goes into a
//    plan (`name()`, `requires()`, `invalidates()`, `provides()`, the class
//    an invalid pass names), the one that util::stack_has_room_to_answer
//    keeps: as much where a quarter of the stack is at least the other's
//    floor (from 128 KiB in an optimised build), and less below, so that on
//    the smallest stack a pass written in Python still goes into a plan.
//    Such code answers a value, and whatever of the framework it calls again
//    asks before it goes deeper. Python code that needs more C stack than is
//    kept can still run a small thread's stack out, as it can anywhere else.
//  - A refused call calls nothing, and the refusal is the framework's own
//    stack limit: PyTransformError "transformation error: too little stack
//    left on this thread to call a pass's Python code", without a record.
//    It is never taken for a failure of the code it refused to call: where
//    the framework called the code, hook_failure makes it the framework error
//    StackExhausted, and into_step raises it as it is. Where the refusal
//    passes through Python code that called the framework, it is that code's
//    exception, and the level above wraps it as it wraps any (the refusal at
//    the bottom of the `__cause__` chain).
//  - Nesting is otherwise bounded only by the interpreter's recursion limit,
//    which counts the hooks' own Python frames: a thread with a larger stack
//    nests deeper. Where the stack's extent cannot be learnt, only that limit
//    counts.
#pragma once

#include <optional>

#include "python/bind/pyerr.hpp"
#include "python/bind/python.hpp"

namespace ov::py {

// None while the calling thread's stack has room to call code that does a
// step's work; else the refusal, and the code must not be called.
std::optional<PyErr> hook_stack_refusal();

// The same before reading a pass's answers as it goes into a plan.
std::optional<PyErr> answer_stack_refusal();

// Whether `err` is one of those refusals, as it was returned.
bool is_hook_stack_refusal(const PyErr& err);

}  // namespace ov::py
