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

template <ArrayView::Kind K, std::size_t Dims>
struct NumericArray {
  using element = typename ArrayElement<K>::type;
  ArrayView view;

  // The elements in buffer order (ArrayView::buffer); TypeError "The given
  // array is not contiguous or is misaligned." when the array has elements
  // and is misaligned or contiguous in neither C nor Fortran order.
  PyResult<std::span<const element>> elements() const;
};

using F64Matrix = NumericArray<ArrayView::Kind::F64, 2>;
using I64Matrix = NumericArray<ArrayView::Kind::I64, 2>;
using F64Vector = NumericArray<ArrayView::Kind::F64, 1>;
using U64Vector = NumericArray<ArrayView::Kind::U64, 1>;

PyErr not_contiguous_error();

// TypeError for an object that is not an array of `dtype` with `dims`
// dimensions: "'list' object is not an instance of 'ndarray'", or
// "expected an array of dtype float64 with 2 dimensions, got dtype int32
// with 1 dimension".
PyErr array_mismatch(PyObject* obj, const char* dtype, std::size_t dims);

template <ArrayView::Kind K, std::size_t Dims>
PyResult<std::span<const typename NumericArray<K, Dims>::element>> NumericArray<K, Dims>::elements()
    const {
  auto flat = view.buffer<element>();
  if (!flat) return not_contiguous_error();
  return *flat;
}

template <ArrayView::Kind K, std::size_t Dims>
struct FromPy<NumericArray<K, Dims>> {
  static PyResult<NumericArray<K, Dims>> convert(PyObject* obj) {
    std::optional<ArrayView> view = ArrayView::of(obj, /*subclasses=*/true);
    if (view && view->kind() == K && view->shape().size() == Dims) {
      return NumericArray<K, Dims>{std::move(*view)};
    }
    return array_mismatch(obj, ArrayElement<K>::dtype, Dims);
  }
};

}  // namespace ov::py
