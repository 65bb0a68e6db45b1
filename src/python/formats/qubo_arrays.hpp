// NumPy array arguments of the QUBO and BQM translators: an ndarray (or an
// instance of a subclass) of one element type and number of dimensions,
// read in place through its buffer. The argument holds the array for the
// whole call.
#pragma once

#include <cstdint>
#include <span>

#include "python/bind/bind.hpp"
#include "python/utilities/numpy_array.hpp"

namespace ov::py {

template <ArrayView::Kind K>
struct ArrayElement;
template <>
struct ArrayElement<ArrayView::Kind::F64> {
  using type = double;
  static constexpr const char* dtype = "float64";
};
template <>
struct ArrayElement<ArrayView::Kind::I64> {
  using type = std::int64_t;
  static constexpr const char* dtype = "int64";
};
template <>
struct ArrayElement<ArrayView::Kind::U64> {
  using type = std::uint64_t;
  static constexpr const char* dtype = "uint64";
};

// TypeError for an object that is not an array of `dtype` with `dims`
// dimensions: "'list' object is not an instance of 'ndarray'", or
// "expected an array of dtype float64 with 2 dimensions, got dtype int32
// with 1 dimension".
PyErr array_mismatch(PyObject* obj, const char* dtype, std::size_t dims);

PyErr not_contiguous_error();

// The converter checks the array; the body takes its view again, after
// every argument is converted: Python code run by a later conversion may
// have reshaped, retyped or reallocated the array in place.
template <ArrayView::Kind K, std::size_t Dims>
struct NumericArray {
  using element = typename ArrayElement<K>::type;
  PyRef array;

  // The view as the array stands now; the converter's TypeError when it no
  // longer fits.
  PyResult<ArrayView> view() const {
    OV_ASSIGN(std::optional<ArrayView> v, ArrayView::of(array.get(), /*subclasses=*/true));
    if (v && v->kind() == K && v->shape().size() == Dims) return std::move(*v);
    return array_mismatch(array.get(), ArrayElement<K>::dtype, Dims);
  }
};

// The elements of a view in buffer order (ArrayView::buffer); TypeError "The
// given array is not contiguous or is misaligned." when the array has
// elements and is misaligned or contiguous in neither C nor Fortran order.
// The span lives as long as the view's array is left alone.
template <class T>
PyResult<std::span<const T>> elements(const ArrayView& view) {
  auto flat = view.buffer<T>();
  if (!flat) return not_contiguous_error();
  return *flat;
}

using F64Array2 = NumericArray<ArrayView::Kind::F64, 2>;
using I64Array2 = NumericArray<ArrayView::Kind::I64, 2>;
using F64Array1 = NumericArray<ArrayView::Kind::F64, 1>;
using U64Array1 = NumericArray<ArrayView::Kind::U64, 1>;

template <ArrayView::Kind K, std::size_t Dims>
struct FromPy<NumericArray<K, Dims>> {
  static PyResult<NumericArray<K, Dims>> convert(PyObject* obj) {
    NumericArray<K, Dims> array{PyRef::borrow(obj)};
    OV_TRY(array.view());
    return array;
  }
};

}  // namespace ov::py
