// The thread's active environment: the one entered by `with env:`. Each
// operating-system thread has its own slot holding a core handle only (so the
// slot's release at thread end needs no interpreter lock), whatever Python
// object entered it. At most one environment is active per thread.
#pragma once

#include <optional>

#include "core/environment.hpp"
#include "python/bind/pyerr.hpp"

namespace ov::py {

// A new handle to the active environment, or PyNoActiveEnvironmentFoundError
// "no active environment found.". Using the slot after the thread's release
// of it is a fault.
PyResult<core::SharedEnvironment> active_environment();

// The rule of optional `env` parameters: an explicit environment wins, else
// the active one.
PyResult<core::SharedEnvironment> environment_or_active(std::optional<core::SharedEnvironment> env);

}  // namespace ov::py
