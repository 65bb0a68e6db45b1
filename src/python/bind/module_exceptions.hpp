// The two exceptions the binding layer raises on the module's behalf: the
// class an internal fault becomes, and the exception of a core error that
// ends an operation's work. Both belong to the module's exception classes
// (python/errors), which are built on this layer; they are declared here and
// defined there, so that the binding layer includes nothing above itself.
#pragma once

#include "error/core_error.hpp"
#include "python/bind/pyerr.hpp"

namespace ov::py {

// New reference to PyInternalPanicError, created on first use.
PyObject* internal_panic_type();

// The Python exception of a core error: lazy, except for WithCause around a
// Python cause, which comes back materialised with `__cause__` set. Errors
// that carry a record (Transformation, Infeasible) drop it here: a caller
// that attaches the record takes its own handle first and then sets it on
// the materialised exception.
PyErr error_to_pyerr(CoreError err);

}  // namespace ov::py
