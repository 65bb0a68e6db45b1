#include "python/utilities/numpy_array.hpp"

#include <cstring>
#include <optional>
#include <string>

#ifdef OV_HAVE_NUMPY
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#endif

namespace ov::py {

#ifdef OV_HAVE_NUMPY

namespace {
// The import runs once per process; other threads wait for it without the
// interpreter lock, which the importing thread needs.
constinit OnceFlag g_numpy_imported;

int import_numpy() {
  import_array1(-1);
  return 0;
}
}  // namespace

void require_numpy() {
  if (g_numpy_imported.is_set()) return;
  std::optional<std::string> failure;
  g_numpy_imported.call([&] {
    if (import_numpy() == 0) return true;
    failure = describe(PyErr::fetch().materialize());
    return false;
  });
  if (failure) fault("NumPy's C interface could not be obtained: " + *failure);
}

bool is_ndarray(PyObject* obj) { return PyArray_Check(obj); }

bool is_object_vector(PyObject* obj) {
  if (!PyArray_Check(obj)) return false;
  auto* array = reinterpret_cast<PyArrayObject*>(obj);
  if (PyArray_NDIM(array) != 1) return false;
  PyArray_Descr* object_type = PyArray_DescrFromType(NPY_OBJECT);
  const bool equivalent = PyArray_EquivTypes(PyArray_DESCR(array), object_type) != 0;
  Py_DECREF(object_type);
  return equivalent;
}

std::size_t object_vector_length(PyObject* obj) {
  return static_cast<std::size_t>(PyArray_DIM(reinterpret_cast<PyArrayObject*>(obj), 0));
}

std::vector<PyRef> object_vector_items(PyObject* obj) {
  auto* array = reinterpret_cast<PyArrayObject*>(obj);
  const npy_intp n = PyArray_DIM(array, 0);
  std::vector<PyRef> items;
  items.reserve(static_cast<std::size_t>(n));
  for (npy_intp i = 0; i < n; ++i) {
    PyObject* item = nullptr;
    // A view may be unaligned: read the pointer bytewise.
    std::memcpy(&item, PyArray_GETPTR1(array, i), sizeof(item));
    items.push_back(PyRef::borrow(item != nullptr ? item : Py_None));
  }
  return items;
}

PyResult<PyRef> new_object_array(std::span<const std::uint64_t> shape, std::vector<PyRef> items) {
  std::vector<npy_intp> dims(shape.begin(), shape.end());
  PyObject* obj = PyArray_SimpleNew(static_cast<int>(dims.size()), dims.data(), NPY_OBJECT);
  if (obj == nullptr) return PyErr::fetch();
  auto* array = reinterpret_cast<PyArrayObject*>(obj);
  // A new array is contiguous, its slots holding None or null.
  auto** slots = static_cast<PyObject**>(PyArray_DATA(array));
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* previous = slots[i];
    slots[i] = items[i].release();
    Py_XDECREF(previous);
  }
  return PyRef::steal(obj);
}

#else

void require_numpy() { fault("NumPy's C interface could not be obtained: the module was built without NumPy"); }
bool is_ndarray(PyObject*) { return false; }
bool is_object_vector(PyObject*) { return false; }
std::size_t object_vector_length(PyObject*) { return 0; }
std::vector<PyRef> object_vector_items(PyObject*) { return {}; }
PyResult<PyRef> new_object_array(std::span<const std::uint64_t>, std::vector<PyRef>) {
  fault("NumPy's C interface could not be obtained: the module was built without NumPy");
}

#endif

}  // namespace ov::py
