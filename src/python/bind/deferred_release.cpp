#include "python/bind/deferred_release.hpp"

#include <mutex>
#include <vector>

namespace ov::py {

std::atomic<bool> g_deferred_created{false};

namespace {

struct DeferredQueue {
  std::mutex mutex;
  std::vector<PyObject*> pending;
};

DeferredQueue& deferred_queue() {
  // Created on first use and kept for the process: threads may still queue
  // while the module is being torn down.
  static DeferredQueue* queue = [] {
    auto* q = new DeferredQueue();
    g_deferred_created.store(true, std::memory_order_release);
    return q;
  }();
  return *queue;
}

}  // namespace

void drain_deferred_slow() {
  std::vector<PyObject*> taken;
  {
    DeferredQueue& q = deferred_queue();
    std::lock_guard lock(q.mutex);
    if (q.pending.empty()) return;
    taken.swap(q.pending);
  }
  for (PyObject* obj : taken) Py_DECREF(obj);
}

void release_ref(PyObject* obj) {
  if (obj == nullptr) return;
  if (t_lock_depth > 0) {
    if (!ending_at_exit()) Py_DECREF(obj);
    return;
  }
  release_later(obj);
}

void release_later(PyObject* obj) {
  if (obj == nullptr) return;
  DeferredQueue& q = deferred_queue();
  std::lock_guard lock(q.mutex);
  q.pending.push_back(obj);
}

}  // namespace ov::py
