/*
 * Slow path of OnceFlag: the caller drops the interpreter lock while it claims the flag or sleeps
 * on it, then runs the initialisation with the lock retaken, and finish publishes the result and
 * wakes every sleeper. A thread-local marker stored as the owner lets a nested call on the same
 * thread fail rather than wait on itself.
 */
#include "python/bind/once_flag.hpp"

#include "python/bind/deferred_release.hpp"

namespace ov::py {
namespace {

// Its address identifies the calling thread.
thread_local char t_thread_marker;

}  // namespace

void OnceFlag::finish(bool ok) {
  owner_.store(nullptr, std::memory_order_relaxed);
  state_.store(ok ? kSet : kUnset, std::memory_order_release);
  state_.notify_all();
}

bool OnceFlag::call_slow(bool (*init)(void*), void* ctx) {
  const void* const me = &t_thread_marker;
  LockReleased released;
  for (;;) {
    int state = state_.load(std::memory_order_acquire);
    if (state == kSet) return true;  // `released` takes the lock back
    if (state == kBusy) {
      // Waiting would never end: the initialisation waits for this call.
      if (owner_.load(std::memory_order_relaxed) == me) {
        released.reacquire();
        PyErr_SetString(PyExc_RuntimeError, "one-time initialisation re-entered on the same thread");
        return false;
      }
      state_.wait(kBusy, std::memory_order_acquire);
      continue;
    }
    // If another thread wins the exchange, the state is reloaded and the loop runs again.
    if (!state_.compare_exchange_strong(state, kBusy, std::memory_order_acq_rel)) continue;
    owner_.store(me, std::memory_order_relaxed);
    released.reacquire();
    bool ok = false;
    try {
      ok = init(ctx);
    } catch (...) {
      finish(false);
      throw;
    }
    finish(ok);
    return ok;
  }
}

}  // namespace ov::py
