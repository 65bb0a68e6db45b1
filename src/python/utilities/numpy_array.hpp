// The one door to NumPy's C interface. NumPy is imported on first use and
// its interface kept for the life of the process; no other file includes
// NumPy's headers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "python/bind/bind.hpp"

namespace ov::py {

// Makes sure NumPy's C interface is at hand; a fault (raised by the caller's
// frame) when NumPy cannot be imported or the module was built without it.
void require_numpy();

// obj is a NumPy array (or an instance of a subclass). Needs require_numpy().
bool is_ndarray(PyObject* obj);

// obj is a NumPy array (or an instance of a subclass) of exactly one
// dimension whose elements are Python objects. Needs require_numpy().
bool is_object_vector(PyObject* obj);

// The number of elements of such an array.
std::size_t object_vector_length(PyObject* array);

// The elements of such an array in index order (its strides honoured), each
// held by a new reference, so that Python code run while they are converted
// cannot free them; an empty slot reads as None.
std::vector<PyRef> object_vector_items(PyObject* array);

// A new C-contiguous NumPy array of objects of the given shape holding the
// items in row-major order (their references are taken over); the number of
// items must be the product of the axes. Needs require_numpy().
PyResult<PyRef> new_object_array(std::span<const std::uint64_t> shape, std::vector<PyRef> items);

}  // namespace ov::py
