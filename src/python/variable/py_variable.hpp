// PyVariable: the handle of one variable of an environment (an environment
// handle and the variable's index). The variable itself lives in the
// environment; every read resolves the index there, and a handle whose index
// names no variable raises PyVariableNotExistingError from its texts, hash
// and attributes.
#pragma once

#include <optional>

#include "core/environment.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

struct PyVariable : Class<PyVariable, core::VarRef> {
  static constexpr ClassInfo info{.name = "PyVariable",
                                  .doc = "PyVariable(name, vtype, bounds=None, env=None, lower=..., upper=...)\n--\n\n",
                                  .registered = true};
};

// A PyVariable (or the one in an object's `_v`): a new handle to the same
// variable; TypeError "Expected (Py)Variable" otherwise.
template <>
struct FromPy<core::VarRef> {
  static PyResult<core::VarRef> convert(PyObject* obj);
  // The same, reading `_v` through `read` (converter_attribute_once).
  static PyResult<core::VarRef> convert(PyObject* obj, std::optional<PyRef>& read);
};

// A new PyVariable for the handle; the index is not checked.
template <>
struct ToPy<core::VarRef> {
  static PyObject* convert(core::VarRef&& var) {
    return ToPy<New<PyVariable>>::convert(New<PyVariable>{std::move(var)});
  }
};

// SipHash-1-3 with zero keys over the name's UTF-8 bytes and one 0xFF byte:
// variables of one name hash alike, whatever their environment.
std::uint64_t variable_name_hash(std::string name);

}  // namespace ov::py
