// Internal faults: failures that are not CoreError values (broken invariants,
// failed internal checks, allocation failure). A fault is reported through the
// process-wide fault hook and then unwinds as a C++ exception to the nearest
// guard, which the Python boundary turns into an exception of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>

namespace ov {

struct FaultLocation {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// Where a fault was raised, taken at the caller. std::source_location needs
// a builtin that clang gained only in version 15; without it the older
// builtins give the file and line (the column is then 0).
struct SourceSite {
  const char* file = "";
  std::uint32_t line = 0;
  std::uint32_t column = 0;
#if defined(__cpp_lib_source_location)
  static constexpr SourceSite current(
      std::source_location where = std::source_location::current()) noexcept {
    return SourceSite{where.file_name(), where.line(), where.column()};
  }
#else
  static constexpr SourceSite current(const char* file = __builtin_FILE(),
                                      std::uint32_t line = __builtin_LINE()) noexcept {
    return SourceSite{file, line, 0};
  }
#endif
};

struct FaultInfo {
  FaultLocation location;
  std::optional<std::string> message;  // absent: the payload carries no text
};

using FaultHook = std::function<void(const FaultInfo&)>;
using FaultHookPtr = std::shared_ptr<const FaultHook>;

// The exception that carries a fault to the nearest guard.
class Fault : public std::exception {
 public:
  Fault(FaultLocation location, std::optional<std::string> message)
      : location_(std::move(location)), message_(std::move(message)) {}
  const char* what() const noexcept override {
    return message_ ? message_->c_str() : "fault without a message";
  }
  const FaultLocation& location() const { return location_; }
  const std::optional<std::string>& message() const { return message_; }

 private:
  FaultLocation location_;
  std::optional<std::string> message_;
};

// Raise a fault with a text payload: the installed hook is called, then a
// Fault is thrown.
[[noreturn]] void fault(std::string message, SourceSite where = SourceSite::current());
// Raise a fault whose payload has no text.
[[noreturn]] void fault_opaque(SourceSite where = SourceSite::current());

// Report a fault through the installed hook without throwing (used by guards
// for exceptions that did not come through fault()).
void report_fault(const FaultInfo& info);

// "panicked at file:line:column" and, with a text payload, ":\n" and the text.
std::string fault_description(const FaultInfo& info);

// The runtime's default hook: writes the fault's description to stderr.
FaultHookPtr default_fault_hook();

// Take the installed hook out of the process-wide slot, leaving it empty. An
// empty slot yields the default hook.
FaultHookPtr take_fault_hook();
// Install a hook into the process-wide slot.
void set_fault_hook(FaultHookPtr hook);
// Whether the slot currently holds a hook (empty after a take).
bool fault_hook_installed();

// A hook that calls `inner`, captures a backtrace and stores the report
// "{description}\n{backtrace}" in the calling thread's report slot.
FaultHookPtr make_capturing_hook(FaultHookPtr inner);

// The calling thread's last fault report, if any.
std::optional<std::string> last_fault_report();

// Puts the capturing hook (around the default hook) in effect for one
// operation: while any scope is active, on any thread, a fault on every
// thread is reported through it, and the hook in the process-wide slot is not
// called. When the last scope ends, the slot's hook is in effect again,
// whether or not the body faulted. The slot itself is never touched, so
// scopes may end in any order (two threads' operations may overlap), and
// take/set/installed see the slot as the host program left it. Entering and
// leaving count on the calling thread only: no lock, no atomic read-modify-
// write, no allocation. A scope becomes visible to another thread through
// whatever orders the two (a thread started inside it, a lock, the
// interpreter lock). The scope keeps the thread's count at hand, since
// finding a thread's own variable again costs a library call in a module
// loaded at run time.
class FaultCaptureScope {
 public:
  FaultCaptureScope();
  ~FaultCaptureScope();
  FaultCaptureScope(const FaultCaptureScope&) = delete;
  FaultCaptureScope& operator=(const FaultCaptureScope&) = delete;

 private:
  std::atomic<std::size_t>& depth_;
};

// What a guarded body produced when it faulted: the fault's text, or none when
// the payload had no text.
struct CapturedFault {
  std::optional<std::string> message;
};

// Converts the exception currently being handled into a CapturedFault,
// reporting it through the installed hook when it did not come from fault().
// Call only inside a catch block.
CapturedFault capture_current_exception() noexcept;

// Called first in a catch (...): rethrows what is no C++ exception, above all
// the forced unwind with which pthread_exit ends a thread (so the interpreter
// ends its daemon threads at exit). It is no fault and must travel on: the C
// library aborts the process when a handler swallows it. It carries no
// object, so it is told by the exception_ptr it lacks (catching it by type
// binds a reference to null).
inline void rethrow_if_forced_unwind() {
  if (!std::current_exception()) throw;
}

// Debug-build style internal check that stays on in release builds.
#define OV_CHECK(cond, msg)                   \
  do {                                        \
    if (!(cond)) ::ov::fault((msg));          \
  } while (0)

}  // namespace ov
