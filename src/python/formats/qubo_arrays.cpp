/*
 * Builds the TypeErrors raised by the NumPy array converters. One is a fixed contiguity message.
 * The other names the expected dtype and dimension count beside the array's actual ones, read from
 * its dtype and ndim attributes.
 */
#include "python/formats/qubo_arrays.hpp"

#include <string>

namespace ov::py {

namespace {

void append_dimensions(std::string& text, std::size_t dims) {
  text += std::to_string(dims);
  // The singular is used only for exactly one. For example, "1 dimension", "0 dimensions", "2
  // dimensions".
  text += dims == 1 ? " dimension" : " dimensions";
}

}  // namespace

PyErr not_contiguous_error() { return type_error("The given array is not contiguous or is misaligned."); }

PyErr array_mismatch(PyObject* obj, const char* dtype, std::size_t dims) {
  // A failure to load NumPy is returned as it is, before the object is examined.
  if (PyStatus loaded = require_numpy(); !loaded) return std::move(loaded).error();
  if (!is_ndarray(obj)) return not_an_instance(obj, "ndarray");
  // Both are plain attributes of every ndarray.
  PyRef actual_dtype = PyRef::steal(PyObject_GetAttrString(obj, "dtype"));
  if (!actual_dtype) return PyErr::fetch();
  PyRef ndim = PyRef::steal(PyObject_GetAttrString(obj, "ndim"));
  if (!ndim) return PyErr::fetch();
  const long actual_dims = PyLong_AsLong(ndim.get());
  // -1 can also be a genuine value, so only a set exception marks failure.
  if (actual_dims == -1 && PyErr_Occurred()) return PyErr::fetch();
  std::string text = "expected an array of dtype ";
  text += dtype;
  text += " with ";
  append_dimensions(text, dims);
  text += ", got dtype ";
  // "?" stands in for the dtype when its str() cannot be taken.
  text += str_of(actual_dtype.get(), "?");
  text += " with ";
  append_dimensions(text, static_cast<std::size_t>(actual_dims));
  return type_error(std::move(text));
}

}  // namespace ov::py
