/*
 * Loads NumPy's C interface at most once per successful import, then reads and builds ndarrays
 * through it. ArrayView::of sorts an array's dtype into a Kind and records its buffer, shape,
 * strides and layout flags for later iteration. f64_matrix and f64_vector check, in a fixed order,
 * for a float64 array of given dimension and expose its buffer with its strides. The new_*
 * functions create fresh C-contiguous arrays of doubles, uint64 or objects from C++ data.
 * is_ndarray, the object_vector helpers and new_object_array expect the table already loaded; the
 * other entry points load it themselves.
 */
#include "python/utilities/numpy_array.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#ifdef OV_HAVE_NUMPY
// The 1.7 API level hides NumPy's deprecated macros and must be defined before the header is
// included.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#endif

namespace ov::py {

#ifdef OV_HAVE_NUMPY
namespace {

// The load runs once per process; other threads wait for it without the
// interpreter lock, which the loading thread needs.
constinit OnceFlag g_numpy_loaded;

// NumPy's table of functions, or why it could not be had: the import's own
// exception (NumPy missing or broken) or the flag's error (the load called
// back into itself through an import hook); a failed load is tried again on
// the next call. Where an ndarray exists NumPy is already imported, and this
// costs a lookup. Not PyArray_ImportNumPyAPI: it prints the exception and
// replaces it with an ImportError of its own, and printing a SystemExit raised
// by an import hook ends the process.
PyStatus numpy_loaded() {
  if (g_numpy_loaded.is_set()) return Unit{};
  // _import_array returns 0 on success and otherwise leaves a Python exception set; the lambda
  // reduces that to the bool the flag records.
  if (g_numpy_loaded.call([] { return _import_array() == 0; })) return Unit{};
  // Fetches whichever exception is pending: the import's own after a failed load, or the flag's on
  // a re-entrant call.
  return PyErr::fetch();
}

// Sorts the dtype into a Kind, or nothing for types this module does not read directly. For
// example, float16, complex, strings and byte-swapped arrays all give nothing.
std::optional<ArrayView::Kind> kind_of(PyArrayObject* arr) {
  using K = ArrayView::Kind;
  PyArray_Descr* descr = PyArray_DESCR(arr);
  const int type = descr->type_num;
  // Object arrays are accepted before the byte-order check, since their slots hold native
  // pointers.
  if (type == NPY_OBJECT) return K::Object;
  // Numeric reads copy bytes in native order, so a big-endian '>i4' array on a little-endian
  // machine gives nothing here, and of() then returns an empty view.
  if (!PyArray_ISNOTSWAPPED(arr)) return std::nullopt;
  const npy_intp size = PyArray_ITEMSIZE(arr);
  if (type == NPY_BOOL) return K::Bool;
  // Integers are classified by item size rather than type number. For example, NPY_LONG is I32 or
  // I64 depending on its platform width.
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

PyResult<std::optional<ArrayView>> ArrayView::of(PyObject* obj, bool subclasses) {
#ifdef OV_HAVE_NUMPY
  // With subclasses allowed, NumPy is loaded for any object, because PyArray_Check needs the
  // function table.
  if (subclasses) {
    OV_TRY(numpy_loaded());
    if (!PyArray_Check(obj)) return std::optional<ArrayView>();
  } else {
    // Told by name first, so that no other object loads NumPy's table.
    if (std::strcmp(Py_TYPE(obj)->tp_name, "numpy.ndarray") != 0) return std::optional<ArrayView>();
    OV_TRY(numpy_loaded());
    // The exact check still runs, since an unrelated type may carry the same tp_name.
    if (!PyArray_CheckExact(obj)) return std::optional<ArrayView>();
  }
  auto* arr = reinterpret_cast<PyArrayObject*>(obj);
  std::optional<Kind> kind = kind_of(arr);
  if (!kind) return std::optional<ArrayView>();
  ArrayView view;
  // The borrowed-to-owned reference keeps the array, and so data_, alive as long as the view.
  view.array_ = PyRef::borrow(obj);
  view.kind_ = *kind;
  view.itemsize_ = PyArray_ITEMSIZE(arr);
  view.data_ = static_cast<const char*>(PyArray_DATA(arr));
  view.size_ = static_cast<std::size_t>(PyArray_SIZE(arr));
  const int nd = PyArray_NDIM(arr);
  // A zero-dimensional array holds one element and counts as contiguous. This also keeps for_each
  // off its odometer, which reads shape_[nd - 1].
  view.contiguous_ = nd == 0 || PyArray_IS_C_CONTIGUOUS(arr);
  view.aligned_in_order_ =
      PyArray_ISALIGNED(arr) && (PyArray_IS_C_CONTIGUOUS(arr) || PyArray_IS_F_CONTIGUOUS(arr));
  view.shape_.assign(PyArray_DIMS(arr), PyArray_DIMS(arr) + nd);
  view.strides_.assign(PyArray_STRIDES(arr), PyArray_STRIDES(arr) + nd);
  return std::optional<ArrayView>(std::move(view));
#else
  (void)obj;
  (void)subclasses;
  // Without NumPy, no object is ever a view.
  return std::optional<ArrayView>();
#endif
}

#ifdef OV_HAVE_NUMPY

PyStatus require_numpy() { return numpy_loaded(); }

// PyArray_Check goes through the function table, so the caller must have loaded it.
bool is_ndarray(PyObject* obj) { return PyArray_Check(obj); }

bool is_object_vector(PyObject* obj) {
  if (!PyArray_Check(obj)) return false;
  auto* array = reinterpret_cast<PyArrayObject*>(obj);
  if (PyArray_NDIM(array) != 1) return false;
  // The object descriptor is created and released for each test; EquivTypes compares it with the
  // array's dtype.
  PyArray_Descr* object_type = PyArray_DescrFromType(NPY_OBJECT);
  const bool equivalent = PyArray_EquivTypes(PyArray_DESCR(array), object_type) != 0;
  Py_DECREF(object_type);
  return equivalent;
}

std::size_t object_vector_length(PyObject* obj) {
  // Valid only after is_object_vector returned true for obj.
  return static_cast<std::size_t>(PyArray_DIM(reinterpret_cast<PyArrayObject*>(obj), 0));
}

std::vector<PyRef> object_vector_items(PyObject* obj) {
  auto* array = reinterpret_cast<PyArrayObject*>(obj);
  const npy_intp n = PyArray_DIM(array, 0);
  std::vector<PyRef> items;
  items.reserve(static_cast<std::size_t>(n));
  for (npy_intp i = 0; i < n; ++i) {
    // A view may be unaligned: the pointer is read bytewise.
    PyObject* item = ArrayView::object_at(static_cast<const char*>(PyArray_GETPTR1(array, i)));
    // A null slot becomes None, and each item gets its own reference.
    items.push_back(PyRef::borrow(item != nullptr ? item : Py_None));
  }
  return items;
}

namespace {

// obj as an ndarray of float64 with `ndim` dimensions (named in the error as
// `dimensions`), checked in that order: the type, the dimensions, the dtype.
PyResult<PyArrayObject*> f64_array(PyObject* obj, int ndim, std::string_view dimensions) {
  // Loading first makes require_numpy's error take precedence over the type, dimension and dtype
  // errors that follow.
  OV_TRY(numpy_loaded());
  if (!PyArray_Check(obj)) return not_an_instance(obj, "ndarray");
  auto* array = reinterpret_cast<PyArrayObject*>(obj);
  const int got = PyArray_NDIM(array);
  if (got != ndim) {
    return type_error("expected a " + std::string(dimensions) + " array, got " + std::to_string(got) + " dimensions");
  }
  PyArray_Descr* f64 = PyArray_DescrFromType(NPY_DOUBLE);
  const bool equivalent = PyArray_EquivTypes(PyArray_DESCR(array), f64) != 0;
  Py_DECREF(f64);
  if (!equivalent) {
    // The dtype's str(), such as "int64", names it in the message; a failing str() propagates its
    // own exception.
    PyRef dtype = PyRef::steal(PyObject_Str(reinterpret_cast<PyObject*>(PyArray_DESCR(array))));
    if (!dtype) return PyErr::fetch();
    OV_ASSIGN(auto text, FromPy<std::string>::convert(dtype.get()));
    return type_error("expected an array of float64, got " + text);
  }
  // The pointer is borrowed from obj, which the caller still holds.
  return array;
}

}  // namespace

PyResult<F64Matrix> f64_matrix(PyObject* obj) {
  OV_ASSIGN(auto checked, f64_array(obj, 2, "two-dimensional"));
  PyArrayObject* array = checked;
  F64Matrix out;
  // The strides are copied as they are, possibly negative or unaligned, which at() handles with
  // its byte copy.
  out.array = PyRef::borrow(obj);
  out.data = static_cast<const char*>(PyArray_DATA(array));
  out.rows = static_cast<std::size_t>(PyArray_DIM(array, 0));
  out.cols = static_cast<std::size_t>(PyArray_DIM(array, 1));
  out.row_stride = PyArray_STRIDE(array, 0);
  out.col_stride = PyArray_STRIDE(array, 1);
  return out;
}

PyResult<PyRef> new_f64_vector(std::span<const double> values) {
  const std::uint64_t length = values.size();
  // Passes a one-axis shape of values.size(); new_float_array loads NumPy itself.
  return new_float_array(std::span<const std::uint64_t>(&length, 1), values);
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
    // The slot's previous occupant, None or null, is released after the new item is stored;
    // XDECREF accepts null.
    Py_XDECREF(previous);
  }
  return PyRef::steal(obj);
}

PyResult<PyRef> new_float_array(std::span<const std::uint64_t> shape, std::span<const double> data) {
  OV_TRY(require_numpy());
  std::uint64_t count = 1;
  // The product of the axes. For example, shape {2, 3} needs 6 values, and an empty shape gives
  // count 1, a zero-dimensional array of one value.
  for (std::uint64_t axis : shape) count *= axis;
  if (count != data.size()) fault("a float array's data does not fill its shape");
  std::vector<npy_intp> dims(shape.begin(), shape.end());
  PyObject* obj = PyArray_SimpleNew(static_cast<int>(dims.size()), dims.data(), NPY_DOUBLE);
  if (obj == nullptr) return PyErr::fetch();
  // The copy is skipped for empty data, whose pointer may be null, which memcpy does not accept
  // even for zero bytes.
  if (!data.empty()) {
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(obj)), data.data(), data.size_bytes());
  }
  return PyRef::steal(obj);
}

PyResult<F64Vector> f64_vector(PyObject* obj) {
  OV_ASSIGN(auto checked, f64_array(obj, 1, "one-dimensional"));
  PyArrayObject* array = checked;
  F64Vector out;
  out.array = PyRef::borrow(obj);
  out.data = static_cast<const char*>(PyArray_DATA(array));
  out.size = static_cast<std::size_t>(PyArray_SIZE(array));
  // In one dimension, C and Fortran contiguity both mean 8-byte steps. For example, a[::2] of
  // float64 has stride 16 and is not contiguous.
  out.contiguous = out.size == 0 || (PyArray_ISALIGNED(array) &&
                                     (PyArray_IS_C_CONTIGUOUS(array) || PyArray_IS_F_CONTIGUOUS(array)));
  return out;
}

PyResult<PyRef> new_u64_array(std::span<const std::uint64_t> values) {
  OV_TRY(require_numpy());
  npy_intp length = static_cast<npy_intp>(values.size());
  PyObject* obj = PyArray_SimpleNew(1, &length, NPY_UINT64);
  if (obj == nullptr) return PyErr::fetch();
  // Skipped when empty for the same reason as in new_float_array: the span's pointer may be null.
  if (!values.empty()) {
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(obj)), values.data(), values.size_bytes());
  }
  return PyRef::steal(obj);
}

#else

// Without NumPy, the predicates answer false and lengths 0, the readers report a non-ndarray, and
// the builders return this ImportError.
PyStatus require_numpy() {
  return PyErr(exc_ImportError, "NumPy's C interface could not be obtained: the module was built without NumPy");
}
bool is_ndarray(PyObject*) { return false; }
bool is_object_vector(PyObject*) { return false; }
std::size_t object_vector_length(PyObject*) { return 0; }
std::vector<PyRef> object_vector_items(PyObject*) { return {}; }
PyResult<F64Matrix> f64_matrix(PyObject* obj) { return not_an_instance(obj, "ndarray"); }
PyResult<PyRef> new_f64_vector(std::span<const double>) { return std::move(require_numpy()).error(); }
PyResult<F64Vector> f64_vector(PyObject* obj) { return not_an_instance(obj, "ndarray"); }
PyResult<PyRef> new_u64_array(std::span<const std::uint64_t>) { return std::move(require_numpy()).error(); }
PyResult<PyRef> new_object_array(std::span<const std::uint64_t>, std::vector<PyRef>) {
  return std::move(require_numpy()).error();
}
PyResult<PyRef> new_float_array(std::span<const std::uint64_t>, std::span<const double>) {
  return std::move(require_numpy()).error();
}

#endif

// Runs every check again at call time, so a change made to the array by a later argument's
// conversion is caught here.
PyResult<F64Matrix> F64MatrixArg::view() const { return f64_matrix(array.get()); }

}  // namespace ov::py
