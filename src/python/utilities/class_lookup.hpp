// Where a class's attribute comes from, found by reading the namespaces along
// its method order: no descriptor, `__getattr__` or lookup hook runs.
#pragma once

#include "python/bind/bind.hpp"

namespace ov::py {

// A class's own namespace (null when it has none).
PyRef own_namespace(PyTypeObject* type);

// The first class in `type`'s method order whose own namespace holds `name`,
// held; a null reference when none does. A look-up in a namespace may run a
// key's `__eq__` (a key of a str subclass hashing like `name`), which can give
// the class new bases, and so a new method order, or empty a namespace: the
// walk reads the order and the namespaces it started with, held meanwhile.
// The error of a failed look-up.
PyResult<PyRef> owner_of(PyTypeObject* type, PyObject* name);

}  // namespace ov::py
