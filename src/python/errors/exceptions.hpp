// The module's 39 exception classes: one process-wide cell per class, shared
// by registration, the error mapping and every direct raiser.
#pragma once

#include <cstdint>
#include <string>

#include "python/bind/once.hpp"
#include "python/bind/pyerr.hpp"

namespace ov::py {

// In registration order; every base precedes its subclasses.
enum class Exc : std::uint8_t {
  PyOrvoModelError,
  PyUnsupportedOperationError,
  PyCompressionError,
  PyInternalPanicError,
  PyComputationError,
  PyDuplicateConstraintNameError,
  PyVariableOutOfRangeError,
  PyVariableExistsError,
  PyVariableNotExistingError,
  PyVariableCreationError,
  PyVariablesFromDifferentEnvsError,
  PyDifferentEnvsError,
  PyNoActiveEnvironmentFoundError,
  PyMultipleActiveEnvironmentsError,
  PyDecodeError,
  PyIllegalConstraintNameError,
  PyTranslationError,
  PyModelNotQuadraticError,
  PyModelNotUnconstrainedError,
  PyModelSenseNotMinimizeError,
  PyModelVtypeError,
  PyVariableNamesError,
  PyEvaluationError,
  PySolutionTranslationError,
  PySampleIncorrectLengthError,
  PySampleUnexpectedVariableError,
  PySampleIncompatibleVtypeError,
  PyStartCannotBeInferredError,
  PySampleColCreationError,
  PyNoConstraintForKeyError,
  PyTransformationError,
  PyTransformationPassError,
  PyAnalysisPassError,
  PyIfElsePassError,
  PyMetaAnalysisPassError,
  PyTransformError,
  PyRandomSamplingError,
  PyInvalidToleranceError,
  PyModelInfeasibleError,
};

inline constexpr int kExcCount = 39;

namespace detail {
extern OnceCell<PyObject*> g_exception_cells[kExcCount];
PyObject* exception_type_slow(Exc e);
}  // namespace detail

// New reference to the class, created on first use (with the interpreter lock
// given up while another thread creates it). A failed creation is a fault.
inline PyObject* exception_type(Exc e) {
  auto& cell = detail::g_exception_cells[static_cast<int>(e)];
  if (cell.is_set()) return Py_NewRef(cell.value());
  return detail::exception_type_slow(e);
}

// Lazy-error target of one class.
template <Exc E>
PyObject* exc_of() {
  return exception_type(E);
}

// The dotted name the class is created with ("builtins.errors.PyDecodeError").
const char* exception_dotted_name(Exc e);

template <Exc E>
PyErr error_of(std::string message) {
  return PyErr(exc_of<E>, std::move(message));
}

}  // namespace ov::py
