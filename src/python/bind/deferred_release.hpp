// The thread's count of wrapped calls that hold the interpreter lock, and the
// references whose release has to wait for a thread that holds it. Below the
// error values and the one-time cells, which both drop references.
#pragma once

#include <atomic>
#include <cstdint>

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

}  // namespace ov::py
