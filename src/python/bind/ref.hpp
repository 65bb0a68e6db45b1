// Owning reference to a Python object. Used with the interpreter lock held.
#pragma once

#include <utility>

#include "python/bind/python.hpp"

namespace ov::py {

class PyRef {
 public:
  PyRef() = default;
  // steal takes over a reference the caller already owns, while borrow adds one; both accept null.
  static PyRef steal(PyObject* p) { return PyRef(p); }
  static PyRef borrow(PyObject* p) {
    Py_XINCREF(p);
    return PyRef(p);
  }
  static PyRef none() { return borrow(Py_None); }

  PyRef(PyRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  PyRef& operator=(PyRef&& o) noexcept {
    if (this != &o) {
      // The old pointer is swapped out before it is decref'd, so code run by its deallocation
      // never sees this PyRef still holding it.
      PyObject* old = std::exchange(p_, std::exchange(o.p_, nullptr));
      Py_XDECREF(old);
    }
    return *this;
  }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  ~PyRef() {
    // On a thread that the interpreter is ending at exit, the reference is left unreleased so that
    // the interpreter is not touched.
    if (p_ != nullptr && !ending_at_exit()) Py_DECREF(p_);
  }

  PyObject* get() const { return p_; }
  PyObject* release() { return std::exchange(p_, nullptr); }
  PyRef clone() const { return borrow(p_); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit PyRef(PyObject* p) : p_(p) {}
  PyObject* p_ = nullptr;
};

}  // namespace ov::py
