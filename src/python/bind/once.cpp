/*
 * Caches interned Python strings in a OnceCell, one per name; if one cannot be made, the call ends
 * in a fault instead of returning an error.
 */
#include "python/bind/once.hpp"

#include <string>

#include "fault/fault.hpp"

namespace ov::py {

PyObject* interned(OnceCell<PyObject*>& cell, const char* text) {
  if (cell.is_set()) return cell.value();
  auto name = cell.get_or_init([&]() -> PyResult<PyObject*> {
    PyObject* s = PyUnicode_InternFromString(text);
    if (s == nullptr) {
      // The pending exception is printed and cleared here, because no caller will receive it.
      PyErr_WriteUnraisable(nullptr);
      fault(std::string("could not create the interned name ") + text);
    }
    return s;
  });
  return *name;
}

}  // namespace ov::py
