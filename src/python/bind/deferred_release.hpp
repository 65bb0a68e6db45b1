// The thread's count of wrapped calls that hold the interpreter lock, the
// references whose release has to wait for a thread that holds it, and the
// scopes that give the lock up. Below the error values and the one-time
// cells, which both drop references.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "fault/fault.hpp"
#include "python/bind/python.hpp"

namespace ov::py {

// Number of wrapped calls active on this thread while it holds the
// interpreter lock; 0 while the thread has given the lock up.
inline thread_local std::int64_t t_lock_depth = 0;

extern std::atomic<bool> g_deferred_created;
void drain_deferred_slow();
// Releases the references queued by threads that could not release them.
inline void drain_deferred() {
  if (g_deferred_created.load(std::memory_order_acquire)) drain_deferred_slow();
}
// Drops one reference now when the thread is inside a wrapped call, else
// queues it for the next call that holds the interpreter lock.
void release_ref(PyObject* obj);
// Queues one reference for the next wrapped call, for a thread that does not
// hold the interpreter lock.
void release_later(PyObject* obj);

struct DepthScope {
  DepthScope() {
    ++t_lock_depth;
    drain_deferred();
  }
  ~DepthScope() { --t_lock_depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

// Gives the interpreter lock up and takes it back; the lock-depth counter is
// 0 meanwhile, so references dropped then go to the deferred queue.
class LockReleased {
 public:
  LockReleased() : depth_(t_lock_depth) {
    t_lock_depth = 0;
    state_ = PyEval_SaveThread();
  }
  void reacquire() {
    if (state_ == nullptr) return;
    PyEval_RestoreThread(state_);
    state_ = nullptr;
    t_lock_depth = depth_;
    drain_deferred();
  }
  // Taking the lock back may end the thread at exit, by an unwind out of here.
  ~LockReleased() noexcept(false) { reacquire(); }
  LockReleased(const LockReleased&) = delete;
  LockReleased& operator=(const LockReleased&) = delete;

 private:
  std::int64_t depth_;
  PyThreadState* state_;
};

// Runs `work`, which must touch no Python object, without the interpreter
// lock, so that a system call that blocks in it (opening a FIFO) stops no
// other thread. What it throws (an allocation failure) is thrown again once
// the lock is back: taking the lock runs the deferred releases, hence any
// Python code, which must not run during an unwind.
template <class F>
auto run_without_lock(F&& work) -> decltype(work()) {
  std::optional<decltype(work())> result;
  std::exception_ptr thrown;
  {
    LockReleased released;
    try {
      result.emplace(work());
    } catch (...) {
      rethrow_if_forced_unwind();
      thrown = std::current_exception();
    }
  }
  if (thrown) std::rethrow_exception(thrown);
  return std::move(*result);
}

}  // namespace ov::py
