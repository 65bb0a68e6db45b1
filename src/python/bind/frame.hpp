// The frame every Python-callable operation runs in.
//
// Outer layer (around every C-level slot): counts the thread's active calls,
// drains references whose release had to wait, and turns a fault that escapes
// the operation into the boundary fault exception. A fault escaping even that
// aborts the process: nothing may unwind into the interpreter but the forced
// unwind with which the interpreter itself ends a daemon thread at exit.
//
// Inner layer (around an operation's core work only): installs the capturing
// fault hook for the duration of the work and turns a fault into
// PyInternalPanicError "internal panic: {}".
#pragma once

#include <exception>
#include <new>
#include <stdexcept>

#include "fault/fault.hpp"
#include "python/bind/boundary_fault.hpp"
#include "python/bind/deferred_release.hpp"
#include "python/bind/pyerr.hpp"

namespace ov::py {

// Fallback text for a fault in the work whose payload is not text (the
// outer layer's is kOuterFallback).
inline constexpr const char* kInnerFallback = "unknown C++ failure";

// An allocation failure is the interpreter's MemoryError, never a fault:
// std::bad_alloc (with std::bad_array_new_length) and std::length_error, which
// the standard containers throw for a size past what they can hold.
PyErr no_memory_error();

// Outer layer: `body` returns the slot's result (with the Python error set on
// failure); a fault becomes the boundary fault exception and `failure`.
template <class R, class F>
R outer_layer(R failure, F&& body) {
  try {
    DepthScope depth;
    try {
      return body();
    } catch (const std::bad_alloc&) {
      no_memory_error().restore();
      return failure;
    } catch (const std::length_error&) {
      no_memory_error().restore();
      return failure;
    } catch (...) {
      rethrow_if_forced_unwind();
      raise_boundary_fault(capture_current_exception());
      return failure;
    }
  } catch (...) {
    rethrow_if_forced_unwind();
    abort_at_boundary();
  }
}

// The outer layer without its capture, for object release: any fault aborts.
template <class F>
void release_layer(F&& body) {
  try {
    DepthScope depth;
    body();
  } catch (...) {
    rethrow_if_forced_unwind();
    abort_at_boundary();
  }
}

// PyInternalPanicError "internal panic: {}" for a fault caught in the work.
PyErr panic_error(const CapturedFault& fault);
// A fault if the thread is already unwinding one (the hook must not change then).
void check_not_unwinding();

// Inner layer: runs the core work (returning a PyResult) under the capturing
// hook; the previous hook is back in place when it returns. An allocation
// failure (no_memory_error) becomes MemoryError; anything else escaping the
// work is a fault.
template <class F>
auto run_work(F&& work) -> decltype(work()) {
  if (std::uncaught_exceptions() > 0) check_not_unwinding();
  FaultCaptureScope scope;
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  } catch (const std::length_error&) {
    return no_memory_error();
  } catch (...) {
    rethrow_if_forced_unwind();
    return panic_error(capture_current_exception());
  }
}

}  // namespace ov::py
