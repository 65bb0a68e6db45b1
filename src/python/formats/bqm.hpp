// PyBqmTranslator: the array form of a binary quadratic model (sparse, one
// entry per term, quadratic coefficients not halved) to a model and back, as
// two static methods of a class without state.
//
// to_ov(vars, vtype, offset, linears, linear_indices, quads, quads_rows,
// quads_cols, name): errors in this order: argument conversion, in parameter
// order (TypeError noting the parameter; the biases must be 1-D float64
// arrays, the indices 1-D uint64 arrays); arrays of one part that differ in
// length, ValueError naming both (bqm_length_error); an array with elements
// that is misaligned or contiguous in neither order, TypeError (linear_indices,
// linears, quads, quads_rows, quads_cols); then the errors of build_bqm_model
// (an index not below len(vars), IndexError, before the names are added).
//
// from_ov(model): the tuple (offset, linear biases, quadratic biases, first
// positions, second positions, vtype, names) of extract_bqm, on a copy of the
// model taken under its read lock; the caller's model is never changed.
#pragma once

#include "python/bind/bind.hpp"

namespace ov::py {

struct PyBqmTranslator : Class<PyBqmTranslator, Unit> {
  static constexpr ClassInfo info{.name = "PyBqmTranslator", .registered = true};
};

}  // namespace ov::py
