// One-time flags whose waiters sleep without the interpreter lock: the thread
// that runs the initialisation needs the lock, so a waiter holding it would
// deadlock. A failed initialisation leaves the flag unset and wakes the
// waiters; the first of them to get in retries (std::call_once differs on
// failure, hence our own).
#pragma once

#include <atomic>
#include <type_traits>

namespace ov::py {

class OnceFlag {
 public:
  constexpr OnceFlag() = default;
  bool is_set() const { return state_.load(std::memory_order_acquire) == kSet; }
  // Called with the interpreter lock held, returns with it held. Runs `init`
  // (with the lock held) unless the flag is set; returns whether it is set.
  // `init` returns false with a Python exception pending. Python code run by
  // `init` (an import hook) may call back into it: that inner call returns
  // false with RuntimeError "one-time initialisation re-entered on the same
  // thread" pending and leaves the running `init` undisturbed. So false always
  // comes with an exception pending. A fault thrown by `init` resets the flag
  // and propagates.
  template <class Init>
  bool call(Init&& init) {
    if (is_set()) return true;
    return call_slow(
        [](void* ctx) -> bool { return (*static_cast<std::remove_reference_t<Init>*>(ctx))(); },
        &init);
  }

 private:
  static constexpr int kUnset = 0;
  static constexpr int kBusy = 1;
  static constexpr int kSet = 2;
  bool call_slow(bool (*init)(void*), void* ctx);
  void finish(bool ok);

  std::atomic<int> state_{kUnset};
  std::atomic<const void*> owner_{nullptr};  // the creating thread's marker
};

}  // namespace ov::py
