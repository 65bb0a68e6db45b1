// Binding of a call's arguments to a parameter description, with the exact
// texts of the binding errors (all TypeError).
#pragma once

#include <string>
#include <string_view>

#include "python/bind/ref.hpp"
#include "python/bind/signature.hpp"

namespace ov::py {

// Where bound arguments go: one reference (or null when not given) per
// parameter, and the collected *args / **kwargs when the description has
// them. A slot borrows its object from the call, except where `held` is
// given (one per parameter): a call's keyword dict is not the caller's to
// keep, and converting one argument can run Python code that empties it, so
// the values bound from it are held there until the call ends.
struct BoundArgs {
  PyObject** slots;
  PyRef* varargs;
  PyRef* varkw;
  PyRef* held = nullptr;
};

// `cls` is the class name, null for a module function. On failure the
// TypeError is pending and false is returned.
bool bind_vector(const SigView& sig, const char* cls, PyObject* const* args, Py_ssize_t nargs,
                 PyObject* kwnames, BoundArgs out);
bool bind_tuple(const SigView& sig, const char* cls, PyObject* args, PyObject* kwargs,
                BoundArgs out);

// "Class.op()" or "op()".
std::string full_name(const char* cls, std::string_view op);
// "'a'", "'a' and 'b'", "'a', 'b', and 'c'".
std::string quoted_list(const std::string_view* names, std::size_t count);

}  // namespace ov::py
