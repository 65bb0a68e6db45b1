// The module's part of mapping solutions back: filling the registry of
// backward functions at start-up, and calling the `_backward` of a pass class
// written in Python.
#pragma once

#include <string_view>

#include "error/core_error.hpp"
#include "pipeline/errors.hpp"
#include "python/bind/pyerr.hpp"
#include "python/bind/ref.hpp"

namespace ov::py {

// Called once by the module body, after the classes and before the
// exception types are added.
void register_builtin_backwards();

// A Python exception as a core error: Internal with the exception's text,
// the exception as its cause.
CoreError pyerr_to_core_error(PyErr err);

// A failure met while calling Python code for the framework, as the
// framework's error: the refusal to call it for want of stack as the stack
// limit, anything else External around pyerr_to_core_error.
pipeline::TranspilerError hook_failure(PyErr err);

// Imports `module_name`, looks `qualname` up as one attribute of it (a dotted
// name is not walked) and calls its `_backward(artifact, solution)`. Needs the
// interpreter lock; a Python failure comes back as it was raised, for the
// caller to convert with pyerr_to_core_error.
PyResult<PyRef> call_class_backward(std::string_view module_name, std::string_view qualname,
                                    PyObject* artifact, PyObject* solution);

}  // namespace ov::py
