// Live views of a solution: a result (one sample with its results), the
// results in order, the samples in order, one sample's values, and those
// values in order. Each holds the solution's shared handle and an index or a
// position, never a copy: every call reads the solution afresh under its read
// lock, so a view sees later edits. A read past a list that edits shortened
// is IndexError "index out of bounds: {row}, is {len}" (or the texts of the
// sample lookups), never a read past its end.
//
// Iterator steps take the iterator's borrow exclusively and advance also
// when they report the end; every other call borrows shared.
#pragma once

#include <cstdint>
#include <utility>

#include "python/solution/py_solution.hpp"

namespace ov::py {

// A solution and one of its samples.
struct SolutionRow {
  SharedSolution solution;
  std::uint64_t row = 0;
};

// A solution and the next position of a walk.
struct SolutionWalk {
  SharedSolution solution;
  std::uint64_t position = 0;
};

// A sample's values walked by column position.
struct SampleWalk {
  SharedSolution solution;
  std::uint64_t row = 0;
  std::uint64_t position = 0;
};

struct PyResultView : Class<PyResultView, SolutionRow> {
  static constexpr ClassInfo info{.name = "PyResultView"};
};
struct PyResultIterator : Class<PyResultIterator, SolutionWalk> {
  static constexpr ClassInfo info{.name = "PyResultIterator"};
};
struct PySamplesIterator : Class<PySamplesIterator, SolutionWalk> {
  static constexpr ClassInfo info{.name = "PySamplesIterator"};
};
struct PySampleView : Class<PySampleView, SolutionRow> {
  static constexpr ClassInfo info{.name = "PySampleView"};
};
struct PySampleIterator : Class<PySampleIterator, SampleWalk> {
  static constexpr ClassInfo info{.name = "PySampleIterator"};
};

// A typed sample value: an int for Binary, Spin and Integer columns, a float
// for Real ones.
template <>
struct ToPy<core::SampleValue> {
  static PyObject* convert(const core::SampleValue& v) {
    if (v.kind() == core::ColumnKind::Real) return PyFloat_FromDouble(v.as_f64());
    return PyLong_FromLongLong(v.as_integer());
  }
};

// New view objects owning the handle (released when the allocation fails).
inline PyResult<PyRef> new_py_result_view(SharedSolution solution, std::uint64_t row) {
  return PyResultView::create(SolutionRow{std::move(solution), row});
}
inline PyResult<PyRef> new_py_sample_view(SharedSolution solution, std::uint64_t row) {
  return PySampleView::create(SolutionRow{std::move(solution), row});
}

// A PySampleView (or subclass instance) as an argument: its handle and row,
// copied under its shared borrow; TypeError naming "PySampleView" otherwise
// (no attribute is consulted).
template <>
struct FromPy<SolutionRow> {
  static PyResult<SolutionRow> convert(PyObject* obj);
};

}  // namespace ov::py
