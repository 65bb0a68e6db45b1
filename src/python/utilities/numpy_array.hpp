// The one door to NumPy's C interface: arrays read in C++ over their buffers,
// for callers that would otherwise walk an array element by element through
// the sequence protocol. NumPy's headers stay in numpy_array.cpp: callers see
// a plain description of the buffer. The C interface is loaded once, on the
// first array met (or the first require_numpy), so that importing the module
// does not import NumPy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "python/bind/bind.hpp"

namespace ov::py {

// An exact `numpy.ndarray` (never a subclass, whose methods may differ) with
// elements this module reads itself.
class ArrayView {
 public:
  // Element types read directly: Python objects, or native-order booleans,
  // integers and 4- or 8-byte floats (read as the interpreter's float()
  // reads the matching NumPy scalar).
  enum class Kind : std::uint8_t { Object, Bool, I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

  // The view of obj; empty when obj is not exactly an ndarray or its element
  // type is another. `subclasses` admits instances of ndarray subclasses,
  // for callers that read only the buffer. Error: require_numpy's, when NumPy
  // is needed to tell (for any obj with `subclasses`, else for an object
  // whose type is named "numpy.ndarray") and cannot be loaded.
  static PyResult<std::optional<ArrayView>> of(PyObject* obj, bool subclasses = false);

  Kind kind() const { return kind_; }
  std::size_t size() const { return size_; }
  PyObject* array() const { return array_.get(); }
  std::span<const std::ptrdiff_t> shape() const { return shape_; }

  // The elements of an array of T (matching kind()) in the order they lie in
  // the buffer, row-major for C order and the transpose's row-major for
  // Fortran order; empty when the array has no elements; nothing when it is
  // misaligned or contiguous in neither order.
  template <class T>
  std::optional<std::span<const T>> buffer() const {
    if (size_ == 0) return std::span<const T>();
    if (!aligned_in_order_ || sizeof(T) != static_cast<std::size_t>(itemsize_)) return std::nullopt;
    return std::span<const T>(reinterpret_cast<const T*>(data_), size_);
  }

  // Calls f(const char* element) for every element in row-major order, the
  // order of the array's `flatten()`.
  template <class F>
  void for_each(F&& f) const {
    if (size_ == 0) return;
    if (contiguous_) {
      const std::ptrdiff_t step = itemsize_;
      const char* p = data_;
      for (std::size_t i = 0; i < size_; ++i, p += step) f(p);
      return;
    }
    // An odometer over the indices; the innermost axis runs in a plain loop.
    const std::size_t nd = shape_.size();
    std::vector<std::ptrdiff_t> index(nd, 0);
    const std::ptrdiff_t inner = shape_[nd - 1];
    const std::ptrdiff_t inner_stride = strides_[nd - 1];
    const char* row = data_;
    while (true) {
      const char* p = row;
      for (std::ptrdiff_t i = 0; i < inner; ++i, p += inner_stride) f(p);
      std::size_t axis = nd - 1;
      while (true) {
        if (axis == 0) return;
        --axis;
        row += strides_[axis];
        if (++index[axis] < shape_[axis]) break;
        row -= strides_[axis] * shape_[axis];
        index[axis] = 0;
      }
    }
  }

  // The element at p of an object array (a borrowed reference, null for an
  // unset slot, which NumPy reads as None).
  static PyObject* object_at(const char* p) {
    PyObject* obj;
    std::memcpy(&obj, p, sizeof obj);
    return obj;
  }

  // The elements of a row-major object array without gaps, where they stand
  // (borrowed references; null marks an unset slot); empty otherwise.
  std::span<PyObject* const> contiguous_objects() const {
    if (kind_ != Kind::Object || !contiguous_ || size_ == 0) return {};
    return {reinterpret_cast<PyObject* const*>(data_), size_};
  }

  // Calls f(double) for every element of a numeric array in row-major order.
  template <class F>
  void for_each_number(F&& f) const {
    switch (kind_) {
      case Kind::Bool: return numbers<std::uint8_t>([&](double v) { f(v != 0.0 ? 1.0 : 0.0); });
      case Kind::I8: return numbers<std::int8_t>(f);
      case Kind::I16: return numbers<std::int16_t>(f);
      case Kind::I32: return numbers<std::int32_t>(f);
      case Kind::I64: return numbers<std::int64_t>(f);
      case Kind::U8: return numbers<std::uint8_t>(f);
      case Kind::U16: return numbers<std::uint16_t>(f);
      case Kind::U32: return numbers<std::uint32_t>(f);
      case Kind::U64: return numbers<std::uint64_t>(f);
      case Kind::F32: return numbers<float>(f);
      case Kind::F64: return numbers<double>(f);
      case Kind::Object: return;
    }
  }

 private:
  template <class T, class F>
  void numbers(F&& f) const {
    for_each([&](const char* p) {
      T v;
      std::memcpy(&v, p, sizeof v);
      f(static_cast<double>(v));
    });
  }

  PyRef array_;  // holds the buffer
  Kind kind_ = Kind::Object;
  std::ptrdiff_t itemsize_ = 0;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool contiguous_ = false;  // row-major without gaps
  bool aligned_in_order_ = false;  // aligned, without gaps in C or Fortran order
  std::vector<std::ptrdiff_t> shape_;
  std::vector<std::ptrdiff_t> strides_;
};

// A two-dimensional NumPy array (or subclass instance) of native float64
// elements, read where it stands: element (i, j) lies at
// data + i * row_stride + j * col_stride, whatever the layout (strides may be
// negative, elements unaligned). The array is held while the view lives.
struct F64Matrix {
  PyRef array;
  const char* data = nullptr;
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::ptrdiff_t row_stride = 0;
  std::ptrdiff_t col_stride = 0;

  double at(std::size_t i, std::size_t j) const {
    double v;
    std::memcpy(&v, data + static_cast<std::ptrdiff_t>(i) * row_stride + static_cast<std::ptrdiff_t>(j) * col_stride,
                sizeof v);
    return v;
  }
};

// A float64 matrix argument. The converter checks the array but keeps no
// pointer into it; the body takes the buffer with view() after every argument
// is converted, since Python code run by a later conversion may reshape,
// retype or reallocate the array in place. view() fails as the converter
// does when the array no longer fits.
struct F64MatrixArg {
  PyRef array;
  PyResult<F64Matrix> view() const;
};

// The matrix of obj, never converted: require_numpy's error first, then
// TypeError naming "ndarray" for another object, "expected a two-dimensional
// array, got {} dimensions" and "expected an array of float64, got {}" (the
// dtype) otherwise.
PyResult<F64Matrix> f64_matrix(PyObject* obj);

// A new one-dimensional, C-contiguous float64 array holding the values.
// Needs require_numpy().
PyResult<PyRef> new_f64_vector(std::span<const double> values);

// Makes sure NumPy's C interface is at hand. NumPy is the user's to install
// and may be missing or broken: its ImportError is returned as it is (and the
// load is tried again on the next call); ImportError "NumPy's C interface
// could not be obtained: the module was built without NumPy" in a module
// built so; RuntimeError when an import hook run by the load calls back into
// it (OnceFlag::call).
PyStatus require_numpy();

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

// A new C-contiguous float64 array of the given shape holding a copy of
// data in row-major order; data.size() must be the product of the axes.
// Needs require_numpy().
PyResult<PyRef> new_float_array(std::span<const std::uint64_t> shape, std::span<const double> data);

// A one-dimensional NumPy array (or subclass instance) whose elements are
// float64 in native byte order, read where it stands; `contiguous` tells
// whether the buffer is aligned and contiguous (an empty array always is).
struct F64Vector {
  PyRef array;
  const char* data = nullptr;
  std::size_t size = 0;
  bool contiguous = true;
};

// The vector of obj, never converted: require_numpy's error first, then
// TypeError naming "ndarray" for another object, "expected a one-dimensional
// array, got {} dimensions" and "expected an array of float64, got {}" (the
// dtype) otherwise.
PyResult<F64Vector> f64_vector(PyObject* obj);

// A new one-dimensional C-order uint64 array owning a copy of the values.
// Needs require_numpy().
PyResult<PyRef> new_u64_array(std::span<const std::uint64_t> values);

}  // namespace ov::py
