// PyModelSpecs: an immutable model specification, as a description of a
// model (every field present) or as a set of limits (absent fields impose
// nothing).
#pragma once

#include "core/model.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

struct PyModelSpecs : Class<PyModelSpecs, core::ModelSpecs> {
  static constexpr ClassInfo info{
      .name = "PyModelSpecs",
      .doc = "PyModelSpecs(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)\n--\n\n",
      .registered = true};
};

// A specification argument: a copy of the value of a PyModelSpecs (or of the
// one in an object's `_sp`, one level only); TypeError "Expected
// (Py)ModelSpecs" otherwise.
template <>
struct FromPy<core::ModelSpecs> {
  static PyResult<core::ModelSpecs> convert(PyObject* obj);
};

}  // namespace ov::py
