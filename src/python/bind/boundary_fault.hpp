// The binding layer's exception for faults outside an operation's core work,
// and the last resort when even raising it fails. Below the error values:
// an error fetched from the interpreter that turns out to be this exception
// resumes the fault instead of becoming a value.
#pragma once

#include "fault/fault.hpp"
#include "python/bind/python.hpp"

namespace ov::py {

// Derives from BaseException, so `except Exception` does not catch it.
// Null, with an exception pending, when called back while it is made
// (OnceFlag::call).
PyObject* boundary_fault_type();
bool is_boundary_fault(PyObject* exc);
// Sets the boundary fault exception from a captured fault.
void raise_boundary_fault(const CapturedFault& fault);
[[noreturn]] void abort_at_boundary() noexcept;

// Fallback text for a fault whose payload is not text.
inline constexpr const char* kOuterFallback = "panic from C++ code.";

}  // namespace ov::py
