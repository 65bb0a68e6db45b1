#include "python/errors/error_map.hpp"

#include "python/bind/frame.hpp"
#include "python/errors/exceptions.hpp"

namespace ov::py {
namespace {

// Target of each error kind, indexed by CoreError::number().
constexpr ExcTypeFn kTargets[kErrorKindCount] = {
    exc_of<Exc::PyDifferentEnvsError>,            // DifferentEnvironments
    exc_of<Exc::PyVariableExistsError>,           // VariableExists
    exc_of<Exc::PyVariableNotExistingError>,      // VariableNotExisting
    exc_of<Exc::PyVariableNamesError>,            // VariableNameInvalid
    exc_of<Exc::PyIllegalConstraintNameError>,    // ConstraintNameInvalid
    exc_of<Exc::PyVariableCreationError>,         // InvalidBounds
    exc_of<Exc::PyUnsupportedOperationError>,     // InvalidInversion
    exc_of<Exc::PyCompressionError>,              // Compression
    exc_of<Exc::PyDecodeError>,                   // Decoding
    exc_of<Exc::PyOrvoModelError>,                // Formatter
    exc_of<Exc::PyUnsupportedOperationError>,     // UnsupportedOperation
    exc_of<Exc::PyOrvoModelError>,                // Internal
    exc_of<Exc::PySampleColCreationError>,        // Dtype
    exc_of<Exc::PyComputationError>,              // Computation
    exc_of<Exc::PyNoConstraintForKeyError>,       // NoConstraintForKey
    exc_of<Exc::PyDuplicateConstraintNameError>,  // DuplicateConstraintName
    exc_of<Exc::PyModelNotQuadraticError>,        // ModelNotQuadratic
    exc_of<Exc::PyModelNotUnconstrainedError>,    // ModelNotUnconstrained
    exc_of<Exc::PyModelSenseNotMinimizeError>,    // ModelSenseNotMinimize
    exc_of<Exc::PyModelVtypeError>,               // Vtype
    exc_of<Exc::PyTranslationError>,              // Translation
    exc_IndexError,                               // IndexOutOfBounds
    exc_of<Exc::PyEvaluationError>,               // Evaluation
    exc_of<Exc::PySampleIncorrectLengthError>,    // SampleIncorrectLength
    exc_of<Exc::PySampleUnexpectedVariableError>, // SampleUnexpectedVariable
    exc_of<Exc::PySampleIncompatibleVtypeError>,  // SampleIncompatibleVtype
    exc_of<Exc::PyVariableNamesError>,            // VariableNames
    exc_of<Exc::PyTransformationPassError>,       // TransformationPass
    exc_of<Exc::PyAnalysisPassError>,             // AnalysisPass
    exc_of<Exc::PyIfElsePassError>,               // IfElsePass
    exc_of<Exc::PyMetaAnalysisPassError>,         // MetaAnalysisPass
    exc_of<Exc::PyTransformError>,                // Transformation
    exc_of<Exc::PyRandomSamplingError>,           // RandomSampling
    exc_of<Exc::PyInvalidToleranceError>,         // InvalidTolerance
    exc_of<Exc::PyModelInfeasibleError>,          // Infeasible
    nullptr,                                      // WithCause: unwrapped
};

}  // namespace

PythonCause::PythonCause(PyErr err)
    : exc_(std::move(err).into_exception().release()), text_(str_of(exc_)) {}

PythonCause::~PythonCause() { release_ref(exc_); }

CoreError with_python_cause(CoreError inner, PyErr cause) {
  return CoreError::with_cause(std::move(inner), std::make_shared<const PythonCause>(std::move(cause)));
}

PyErr error_to_pyerr(CoreError err) {
  if (err.kind() != ErrorKind::WithCause) {
    return PyErr(kTargets[err.number()], err.display());
  }
  // The exception is the inner error's; a Python cause is chained onto it.
  PyErr inner = err.inner() != nullptr ? error_to_pyerr(*err.inner())
                                       : PyErr(exc_of<Exc::PyOrvoModelError>, std::string());
  if (const auto* cause = dynamic_cast<const PythonCause*>(err.cause().get())) {
    PyObject* exc = inner.materialize();
    PyException_SetCause(exc, Py_NewRef(cause->exception()));
  }
  return inner;
}

}  // namespace ov::py
