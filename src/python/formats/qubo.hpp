// PyQuboTranslator: dense QUBO matrices to models and back, as two static
// methods of a class without state. PyQubo: the immutable result of
// `from_ov`, a symmetric matrix with its variable names, the model's name,
// the objective's constant and the one vtype, read through five getters.
//
// to_ov(qubo, offset, variable_names, name, vtype): errors in this order:
// argument conversion, in parameter order (TypeError noting the parameter;
// `qubo` must be a 2-D array of float64 or of int64); a matrix that is not
// square, ValueError "QUBO matrix must be square, is {rows}x{cols}"; a
// matrix with elements that is misaligned or contiguous in neither C nor
// Fortran order, TypeError; then the errors of build_qubo_model. A
// Fortran-ordered matrix builds the model of its C-ordered copy.
//
// from_ov(model): the errors of extract_qubo, on a copy of the model taken
// under its read lock; the caller's model is never changed.
#pragma once

#include "formats/qubo/qubo.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

struct PyQuboTranslator : Class<PyQuboTranslator, Unit> {
  static constexpr ClassInfo info{.name = "PyQuboTranslator", .registered = true};
};

struct PyQubo : Class<PyQubo, formats::Qubo> {
  static constexpr ClassInfo info{.name = "PyQubo", .registered = true};
};

}  // namespace ov::py
