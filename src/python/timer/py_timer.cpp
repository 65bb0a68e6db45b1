/*
 * Exposes the core timer to Python: a PyTimer counts from its creation, `record(timing)` hands out
 * a PySubTimer tied to that name, and `stop()` wraps the timer's result in a new PyTiming. A
 * sub-timer's `stop()` returns the Result the core sub-timer gives, a number or its error.
 */
#include "python/timer/py_timer.hpp"

#include <string>

#include "python/timer/py_timing.hpp"

namespace ov::py {
namespace {

// `__new__` and `start()` both build a timer that is already running; only `start()` carries a
// docstring.
core::Timer new_timer() { return core::Timer::start(); }
New<PyTimer> start_timer() { return {core::Timer::start()}; }

New<PySubTimer> record(const core::Timer& timer, std::string timing) { return {timer.record(std::move(timing))}; }

New<PyTiming> stop_timer(const core::Timer& timer) { return new_py_timing(timer.stop()); }

Result<double> stop_sub_timer(core::SubTimer& sub) { return sub.stop(); }

using M = Members<PyTimer>;

const Items<PyTimer> kTimerItems{
    M::constructor<"__new__()", &new_timer>(),
    M::static_method<"start()", &start_timer>(
        "Create a timer that starts counting immediately.\n\nReturns\n-------\nTimer\n    The timer."),
    M::method<"record(timing)", &record>(),
    M::method<"stop()", &stop_timer>(
        "Stop the timer, and get the resulting `Timing` object.\n\nReturns\n-------\nTiming\n"
        "    The timing object that holds the start and end time."),
};

const Items<PySubTimer> kSubTimerItems{
    Members<PySubTimer>::method<"stop()", &stop_sub_timer>(),
};

}  // namespace
}  // namespace ov::py
