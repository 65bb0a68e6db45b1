// A value shared by several Python objects (expressions, models, constraints):
// one allocation holding a reader-writer lock and the value, reference
// counted. Every read holds the read lock, every change the write lock, for
// one call only; callers never hold a lock while Python code runs and never
// take the lock of one value twice on one thread (compare with `same_as`
// first). Values are read and changed only by threads that hold the
// interpreter lock where there is one (the threads a call starts work on
// core values, never on these).
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "fault/fault.hpp"
#include "python/bind/python.hpp"

namespace ov::py {

#ifdef Py_GIL_DISABLED
using ValueMutex = std::shared_mutex;
// Two threads could each hold one value's lock and wait for the other's: a
// caller that reads one value while it changes another copies it first.
inline constexpr bool kTwoValuesLockedAtOnce = false;
#else
// No other thread takes a value's lock while this one holds another's, so a
// caller may read one value under its lock while it changes another.
inline constexpr bool kTwoValuesLockedAtOnce = true;
// Under the interpreter lock no two threads ever hold a value's lock at once,
// so the lock only has to tell whether this thread holds it (the collector
// may visit a value inside one of its calls, and asks with a try): a count,
// -1 for the writer. Taking a lock that is held would wait forever on a
// reader-writer lock; here it is our fault.
class ValueMutex {
 public:
  void lock() {
    OV_CHECK(state_ == 0, "a shared value's lock was taken twice");
    state_ = -1;
  }
  bool try_lock() {
    if (state_ != 0) return false;
    state_ = -1;
    return true;
  }
  void unlock() { state_ = 0; }
  void lock_shared() {
    OV_CHECK(state_ >= 0, "a shared value was read during its change");
    ++state_;
  }
  bool try_lock_shared() {
    if (state_ < 0) return false;
    ++state_;
    return true;
  }
  void unlock_shared() { --state_; }

 private:
  long state_ = 0;
};
#endif

template <class T>
class Shared {
 public:
  // The value goes into the shared allocation with one move or copy.
  template <class U = T>
    requires std::is_constructible_v<T, U&&>
  explicit Shared(U&& value) : cell_(std::make_shared<Cell>(std::forward<U>(value))) {}

  // Runs f(const T&) under the read lock.
  template <class F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(cell_->mutex);
    return std::forward<F>(f)(static_cast<const T&>(cell_->value));
  }
  // Runs f(T&) under the write lock.
  template <class F>
  decltype(auto) write(F&& f) const {
    std::unique_lock lock(cell_->mutex);
    return std::forward<F>(f)(cell_->value);
  }

  // The same, when the lock can be had at once; false, f not run, otherwise.
  // For the collector, which may run on a thread holding this very lock.
  template <class F>
  bool try_read(F&& f) const {
    std::shared_lock lock(cell_->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    std::forward<F>(f)(static_cast<const T&>(cell_->value));
    return true;
  }
  template <class F>
  bool try_write(F&& f) const {
    std::unique_lock lock(cell_->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    std::forward<F>(f)(cell_->value);
    return true;
  }

  // Both handles hold the one value.
  bool same_as(const Shared& o) const { return cell_ == o.cell_; }
  // The number of handles: 1 when this handle is the only holder, so that a
  // caller owning it may change the value where it stands.
  long use_count() const { return cell_.use_count(); }

 private:
  struct Cell {
    template <class U>
    explicit Cell(U&& v) : value(std::forward<U>(v)) {}
    mutable ValueMutex mutex;
    T value;
  };
  std::shared_ptr<Cell> cell_;
};

}  // namespace ov::py
