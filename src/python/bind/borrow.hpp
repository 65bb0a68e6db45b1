// The per-object borrow flag: 0 free, n > 0 shared borrows, -1 one exclusive
// borrow. It catches Python code re-entering an object that an operation
// further up the stack is using.
#pragma once

#include <atomic>
#include <cstdint>

#include "python/bind/python.hpp"

namespace ov::py {

#ifdef Py_GIL_DISABLED
// Calls run at once on several threads: the flag is atomic.
class BorrowFlag {
 public:
  static constexpr std::int64_t kExclusive = -1;

  bool try_shared() {
    std::int64_t v = flag_.load(std::memory_order_relaxed);
    do {
      if (v == kExclusive) return false;
    } while (!flag_.compare_exchange_weak(v, v + 1, std::memory_order_acquire,
                                          std::memory_order_relaxed));
    return true;
  }
  bool try_exclusive() {
    std::int64_t expected = 0;
    return flag_.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire,
                                         std::memory_order_relaxed);
  }
  void release_shared() { flag_.fetch_sub(1, std::memory_order_release); }
  void release_exclusive() { flag_.store(0, std::memory_order_release); }
  std::int64_t load() const { return flag_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> flag_{0};
};
#else
// Every borrow is taken and given back inside a wrapped call, and the
// interpreter lock lets one thread at a time run one: plain reads and writes
// suffice, where atomic ones take a good part of a cheap operator call.
class BorrowFlag {
 public:
  static constexpr std::int64_t kExclusive = -1;

  bool try_shared() {
    if (flag_ == kExclusive) return false;
    ++flag_;
    return true;
  }
  bool try_exclusive() {
    if (flag_ != 0) return false;
    flag_ = kExclusive;
    return true;
  }
  void release_shared() { --flag_; }
  void release_exclusive() { flag_ = 0; }
  std::int64_t load() const { return flag_; }

 private:
  std::int64_t flag_ = 0;
};
#endif

enum class Borrow { None, Shared, Exclusive };

inline constexpr const char* kAlreadyMutablyBorrowed = "Already mutably borrowed";
inline constexpr const char* kAlreadyBorrowed = "Already borrowed";

// Holds one borrow for a scope; empty when not taken.
template <Borrow B>
class BorrowGuard {
 public:
  BorrowGuard() = default;
  explicit BorrowGuard(BorrowFlag* flag) : flag_(flag) {}
  BorrowGuard(BorrowGuard&& o) noexcept : flag_(o.flag_) { o.flag_ = nullptr; }
  BorrowGuard(const BorrowGuard&) = delete;
  BorrowGuard& operator=(const BorrowGuard&) = delete;
  BorrowGuard& operator=(BorrowGuard&&) = delete;
  ~BorrowGuard() {
    if (flag_ == nullptr) return;
    if constexpr (B == Borrow::Shared) flag_->release_shared();
    if constexpr (B == Borrow::Exclusive) flag_->release_exclusive();
  }
  // Takes the borrow; false (nothing held) when the flag refuses it.
  static bool take(BorrowFlag& flag, BorrowGuard& out) {
    if constexpr (B == Borrow::Shared) {
      if (!flag.try_shared()) return false;
    } else if constexpr (B == Borrow::Exclusive) {
      if (!flag.try_exclusive()) return false;
    }
    out.flag_ = &flag;
    return true;
  }
  static constexpr const char* refusal() {
    return B == Borrow::Shared ? kAlreadyMutablyBorrowed : kAlreadyBorrowed;
  }

 private:
  BorrowFlag* flag_ = nullptr;
};

}  // namespace ov::py
