// PyTimer counts from its creation; PySubTimer, obtained from
// `PyTimer.record`, adds its duration under its name to the record it shares
// with its timer when stopped, once. Durations come from the monotonic clock
// (core Timer), so stopping never fails because the wall clock was set back.
#pragma once

#include "core/timing.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

struct PyTimer : Class<PyTimer, core::Timer> {
  static constexpr ClassInfo info{.name = "PyTimer", .doc = "PyTimer()\n--\n\n", .registered = true};
};

// No docstring and no constructor: made only by `PyTimer.record`.
struct PySubTimer : Class<PySubTimer, core::SubTimer> {
  static constexpr ClassInfo info{.name = "PySubTimer", .registered = true};
};

}  // namespace ov::py
