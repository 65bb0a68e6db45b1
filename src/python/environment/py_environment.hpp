// PyEnvironment: one handle to a shared environment. Objects never change
// their environment; variables are added by constructing PyVariable in it.
// Equality holds when both sides denote the same environment (equal ids) and
// their contents agree; `equal_contents` compares contents alone.
#pragma once

#include "core/environment.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

struct PyEnvironment : Class<PyEnvironment, core::SharedEnvironment> {
  static constexpr ClassInfo info{.name = "PyEnvironment", .doc = "PyEnvironment()\n--\n\n", .registered = true};
};

// A PyEnvironment (or the one in an object's `_env`): a new handle to the same
// environment; TypeError "Expected (Py)Environment" otherwise.
template <>
struct FromPy<core::SharedEnvironment> {
  static PyResult<core::SharedEnvironment> convert(PyObject* obj);
};

// A new PyEnvironment sharing the handle's environment.
template <>
struct ToPy<core::SharedEnvironment> {
  static PyObject* convert(core::SharedEnvironment&& env);
};

}  // namespace ov::py
