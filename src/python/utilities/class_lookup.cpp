/*
 * Finds which class along a type's MRO defines a name by reading each class's own dict directly.
 */
#include "python/utilities/class_lookup.hpp"

namespace ov::py {

PyRef own_namespace(PyTypeObject* type) {
#if PY_VERSION_HEX >= 0x030C0000
  return PyRef::steal(PyType_GetDict(type));
#else
  // Before Python 3.12 the dict is borrowed from tp_dict; from 3.12, PyType_GetDict returns a new
  // reference.
  return PyRef::borrow(type->tp_dict);
#endif
}

PyResult<PyRef> owner_of(PyTypeObject* type, PyObject* name) {
  PyRef mro = PyRef::borrow(type->tp_mro);
  if (!mro || !PyTuple_Check(mro.get())) return PyRef();
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro.get()); ++i) {
    PyObject* base = PyTuple_GET_ITEM(mro.get(), i);
    if (!PyType_Check(base)) continue;
    PyRef names = own_namespace(reinterpret_cast<PyTypeObject*>(base));
    if (!names || !PyDict_Check(names.get())) continue;
    if (PyDict_GetItemWithError(names.get(), name) != nullptr) return PyRef::borrow(base);
    // A null result with no error set means the key is absent, so the walk continues.
    if (PyErr_Occurred() != nullptr) return PyErr::fetch();
  }
  return PyRef();
}

}  // namespace ov::py
