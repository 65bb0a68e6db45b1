// A value shared by several Python objects (expressions, models, constraints):
// one allocation holding a reader-writer lock and the value, reference
// counted. Every read holds the read lock, every change the write lock, for
// one call only; callers never hold a lock while Python code runs and never
// take the lock of one value twice on one thread (compare with `same_as`
// first).
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace ov::py {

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
    mutable std::shared_mutex mutex;
    T value;
  };
  std::shared_ptr<Cell> cell_;
};

}  // namespace ov::py
