#include "python/bind/frame.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "python/bind/module_exceptions.hpp"
#include "python/bind/once.hpp"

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

OnceCell<PyObject*> g_boundary_fault;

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
    Py_DECREF(obj);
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

PyObject* boundary_fault_type() {
  auto type = g_boundary_fault.get_or_init([]() -> PyResult<PyObject*> {
    PyObject* t = PyErr_NewExceptionWithDoc(
        "builtins.BoundaryFault",
        "A fault of the native code outside an operation's core work.\n\n"
        "Derives from BaseException so that `except Exception` does not swallow it.",
        PyExc_BaseException, nullptr);
    if (t == nullptr) {
      PyErr_WriteUnraisable(nullptr);
      fault("failed to create the boundary fault exception type");
    }
    return t;
  });
  return type ? *type : nullptr;
}

bool is_boundary_fault(PyObject* exc) {
  if (!g_boundary_fault.is_set()) return false;
  return PyObject_TypeCheck(exc, reinterpret_cast<PyTypeObject*>(g_boundary_fault.value()));
}

void raise_boundary_fault(const CapturedFault& fault) {
  PyObject* type = boundary_fault_type();
  const std::string& text = fault.message ? *fault.message : std::string(kOuterFallback);
  PyObject* msg = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (msg == nullptr) return;  // the decode error stays pending
  PyErr_SetObject(type, msg);
  Py_DECREF(msg);
}

void abort_at_boundary() noexcept {
  std::fputs("uncaught panic at ffi boundary\n", stderr);
  std::fflush(stderr);
  std::abort();
}

PyErr panic_error(const CapturedFault& fault) {
  std::string msg = "internal panic: ";
  msg += fault.message ? *fault.message : std::string(kInnerFallback);
  return PyErr(internal_panic_type, std::move(msg));
}

PyErr no_memory_error() {
  PyErr_NoMemory();
  return PyErr::fetch();
}

void check_not_unwinding() { fault("cannot modify the panic hook from a panicking thread"); }

}  // namespace ov::py
