/*
 * Builds the Python errors raised by the frame's layers: the internal-panic exception for a
 * captured fault, MemoryError, and the fault for changing the hook mid-unwind.
 */
#include "python/bind/frame.hpp"

#include <string>

#include "python/bind/module_exceptions.hpp"

namespace ov::py {

PyErr panic_error(const CapturedFault& fault) {
  std::string msg = "internal panic: ";
  // A fault whose payload is not text has no message, so the fallback text follows the prefix.
  msg += fault.message ? *fault.message : std::string(kInnerFallback);
  return PyErr(internal_panic_type, std::move(msg));
}

PyErr no_memory_error() {
  // PyErr_NoMemory sets MemoryError as the thread's current error; fetch then takes it out as a
  // value.
  PyErr_NoMemory();
  return PyErr::fetch();
}

void check_not_unwinding() { fault("cannot modify the panic hook from a panicking thread"); }

}  // namespace ov::py
