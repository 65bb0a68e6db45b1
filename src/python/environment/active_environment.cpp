#include "python/environment/active_environment.hpp"

#include <cstdint>

#include "python/bind/bind.hpp"
#include "python/errors/exceptions.hpp"
#include "python/environment/py_environment.hpp"

namespace ov::py {
namespace {

enum class SlotState : std::uint8_t { Unregistered, Alive, Destroyed };

// Trivially destructible, so it can still be read while the thread's other
// storage is being released.
thread_local SlotState t_slot_state = SlotState::Unregistered;

struct Slot {
  // 0 free, n > 0 readers, -1 a writer: catches re-entry within the thread.
  std::int64_t borrow = 0;
  std::optional<core::SharedEnvironment> value;

  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  // Marked destroyed before the handle goes, so a use from the release of the
  // environment is caught.
  ~Slot() {
    t_slot_state = SlotState::Destroyed;
    value.reset();
  }
};

Slot& slot() {
  if (t_slot_state == SlotState::Destroyed) {
    fault("the active environment was used after its thread released it");
  }
  // Constructed, and its release registered with the thread, on first use only.
  thread_local Slot s;
  t_slot_state = SlotState::Alive;
  return s;
}

class SlotWrite {
 public:
  explicit SlotWrite(Slot& s) : s_(s) {
    if (s_.borrow != 0) fault("the active environment slot is already borrowed");
    s_.borrow = -1;
  }
  ~SlotWrite() { s_.borrow = 0; }
  SlotWrite(const SlotWrite&) = delete;
  SlotWrite& operator=(const SlotWrite&) = delete;

 private:
  Slot& s_;
};

PyResult<PyRef> enter_block(const core::SharedEnvironment& env) {
  Slot& s = slot();
  {
    SlotWrite write(s);
    if (s.value) {
      return error_of<Exc::PyMultipleActiveEnvironmentsError>("multiple active environments are not allowed");
    }
    s.value.emplace(env);
  }
  auto entered = PyEnvironment::create(env);
  if (!entered) {
    // A failed enter leaves no environment active behind it.
    SlotWrite write(s);
    s.value.reset();
  }
  return entered;
}

void exit_block(const core::SharedEnvironment&, PyObject*, PyObject*, PyObject*) {
  Slot& s = slot();
  SlotWrite write(s);
  s.value.reset();
}

PyResult<core::SharedEnvironment> from_ctx(PyTypeObject*) { return active_environment(); }

using M = Members<PyEnvironment>;

const Items<PyEnvironment> kActiveItems{
    M::method<"__enter__()", &enter_block>(
        "Enter this environment as the active thread-local construction context.\n\n"
        "Nested active environments are rejected because many Python constructors\n"
        "implicitly resolve through this context, and ambiguous scoping would make\n"
        "accidental cross-environment objects difficult to diagnose."),
    M::method<"__exit__(_exc_type, _exc_value, _traceback)", &exit_block>(
        "Clear the active thread-local construction context on block exit."),
    M::class_method<"_from_ctx()", &from_ctx>(
        "Resolve the currently active environment from thread-local context.\n\n"
        "This exists mainly so other Python wrapper constructors can share one\n"
        "implementation path for explicit and implicit environment lookup."),
};

}  // namespace

PyResult<core::SharedEnvironment> active_environment() {
  Slot& s = slot();
  if (s.borrow == -1) fault("the active environment slot is being written");
  if (!s.value) return error_of<Exc::PyNoActiveEnvironmentFoundError>("no active environment found.");
  return *s.value;
}

PyResult<core::SharedEnvironment> environment_or_active(std::optional<core::SharedEnvironment> env) {
  if (env) return std::move(*env);
  return active_environment();
}

}  // namespace ov::py
