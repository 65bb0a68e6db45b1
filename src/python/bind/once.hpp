// One-time cells whose waiters sleep without the interpreter lock: the thread
// that creates the value needs the lock, so a waiter holding it would deadlock.
// A failed creation leaves the cell unset and wakes the waiters; the first of
// them to get in retries (std::call_once differs on failure, hence our own).
#pragma once

#include <atomic>
#include <optional>
#include <utility>

#include "python/bind/pyerr.hpp"

namespace ov::py {

class OnceFlag {
 public:
  constexpr OnceFlag() = default;
  bool is_set() const { return state_.load(std::memory_order_acquire) == kSet; }
  // Called with the interpreter lock held, returns with it held. Runs `init`
  // (with the lock held) unless the flag is set; returns whether it is set.
  // A fault thrown by `init` resets the flag and propagates.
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

// A process-wide value created once on first use.
template <class T>
class OnceCell {
 public:
  constexpr OnceCell() = default;
  bool is_set() const { return flag_.is_set(); }
  // Only after is_set().
  const T& value() const { return *value_; }

  // `init` returns PyResult<T>; its error is returned and nothing is stored.
  template <class Init>
  PyResult<T> get_or_init(Init&& init) {
    if (flag_.is_set()) return *value_;
    std::optional<PyErr> err;
    flag_.call([&]() -> bool {
      auto r = init();
      if (!r) {
        err.emplace(std::move(r).error());
        return false;
      }
      value_.emplace(std::move(*r));
      return true;
    });
    if (err) return std::move(*err);
    return *value_;
  }

 private:
  OnceFlag flag_;
  std::optional<T> value_;
};

// The interned string of `text`, made once per process on first use; running
// out of memory while making it is a fault.
PyObject* interned(OnceCell<PyObject*>& cell, const char* text);

}  // namespace ov::py
