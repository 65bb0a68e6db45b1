#include "python/utilities/numpy_array.hpp"

#include <cstring>

#ifdef OV_HAVE_NUMPY
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#endif

namespace ov::py {

#ifdef OV_HAVE_NUMPY
namespace {

OnceFlag g_numpy_loaded;

// NumPy's table of functions, loaded once. An ndarray exists, so NumPy is
// already imported and this costs a lookup.
bool numpy_loaded() {
  return g_numpy_loaded.call([] {
    if (PyArray_ImportNumPyAPI() == 0) return true;
    (void)PyErr::fetch();
    return false;
  });
}

std::optional<ArrayView::Kind> kind_of(PyArrayObject* arr) {
  using K = ArrayView::Kind;
  PyArray_Descr* descr = PyArray_DESCR(arr);
  const int type = descr->type_num;
  if (type == NPY_OBJECT) return K::Object;
  if (!PyArray_ISNOTSWAPPED(arr)) return std::nullopt;
  const npy_intp size = PyArray_ITEMSIZE(arr);
  if (type == NPY_BOOL) return K::Bool;
  if (PyTypeNum_ISSIGNED(type)) {
    switch (size) {
      case 1: return K::I8;
      case 2: return K::I16;
      case 4: return K::I32;
      case 8: return K::I64;
      default: return std::nullopt;
    }
  }
  if (PyTypeNum_ISUNSIGNED(type)) {
    switch (size) {
      case 1: return K::U8;
      case 2: return K::U16;
      case 4: return K::U32;
      case 8: return K::U64;
      default: return std::nullopt;
    }
  }
  if (type == NPY_FLOAT) return K::F32;
  if (type == NPY_DOUBLE) return K::F64;
  return std::nullopt;
}

}  // namespace
#endif

std::optional<ArrayView> ArrayView::of(PyObject* obj) {
#ifdef OV_HAVE_NUMPY
  // Told by name first, so that no other object loads NumPy's table.
  if (std::strcmp(Py_TYPE(obj)->tp_name, "numpy.ndarray") != 0) return std::nullopt;
  if (!numpy_loaded() || !PyArray_CheckExact(obj)) return std::nullopt;
  auto* arr = reinterpret_cast<PyArrayObject*>(obj);
  std::optional<Kind> kind = kind_of(arr);
  if (!kind) return std::nullopt;
  ArrayView view;
  view.array_ = PyRef::borrow(obj);
  view.kind_ = *kind;
  view.itemsize_ = PyArray_ITEMSIZE(arr);
  view.data_ = static_cast<const char*>(PyArray_DATA(arr));
  view.size_ = static_cast<std::size_t>(PyArray_SIZE(arr));
  const int nd = PyArray_NDIM(arr);
  view.contiguous_ = nd == 0 || PyArray_IS_C_CONTIGUOUS(arr);
  view.shape_.assign(PyArray_DIMS(arr), PyArray_DIMS(arr) + nd);
  view.strides_.assign(PyArray_STRIDES(arr), PyArray_STRIDES(arr) + nd);
  return view;
#else
  (void)obj;
  return std::nullopt;
#endif
}

}  // namespace ov::py
