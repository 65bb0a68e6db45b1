// PyTiming: one core Timing behind its own reader-writer lock. Every way of
// making one builds a new Timing, so a timing object never shares its value
// with a timer, a solution or another timing object.
//
// Errors: a name that is not a str and a number the float conversion refuses
// fail in argument conversion (TypeError with the note naming the argument);
// `del t[key]` is NotImplementedError "can't delete item" before anything is
// converted. Item reads and writes take the object's borrow exclusively, the
// rest shared.
#pragma once

#include "core/timing.hpp"
#include "python/bind/bind.hpp"
#include "python/utilities/shared_value.hpp"

namespace ov::py {

using SharedTiming = Shared<core::Timing>;

struct PyTiming : Class<PyTiming, SharedTiming> {
  static constexpr ClassInfo info{.name = "PyTiming", .doc = "PyTiming(total)\n--\n\n", .registered = true};
};

// An instance of PyTiming (or a subclass): a new handle on its timing; the
// solution constructors and the `runtime` setter store `read`'s copy of it.
// Anything else: TypeError "'{}' object is not an instance of 'PyTiming'".
template <>
struct FromPy<SharedTiming> {
  static PyResult<SharedTiming> convert(PyObject* obj);
};

// A new PyTiming owning `timing` (what `PySolution.runtime` hands out).
inline New<PyTiming> new_py_timing(core::Timing timing) { return {SharedTiming(std::move(timing))}; }

}  // namespace ov::py
