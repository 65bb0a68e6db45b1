/*
 * Maps core errors to Python exceptions. error_to_pyerr picks each kind's class through target_of
 * and uses the error's display text as the message. A WithCause error is raised as its inner
 * error, with a Python cause attached as __cause__. PythonCause carries a Python exception inside
 * a core error: it holds one owned reference and a capped copy of its text, so a Python failure
 * can travel through core code and come out again.
 */
#include "python/errors/error_map.hpp"

#include "fault/fault.hpp"
#include "python/bind/frame.hpp"
#include "python/errors/exceptions.hpp"

namespace ov::py {
namespace {

// The class an error of `kind` is raised as. No default case, so that the
// compiler flags a kind added to the core without a class here (-Wswitch).
// WithCause has no class of its own: its inner error's is used.
ExcTypeFn target_of(ErrorKind kind) {
  using K = ErrorKind;
  // Several kinds share one class: Formatter and Internal raise PyOrvoModelError,
  // VariableNameInvalid and VariableNames raise PyVariableNamesError, and InvalidInversion and
  // UnsupportedOperation raise PyUnsupportedOperationError.
  switch (kind) {
    case K::DifferentEnvironments: return exc_of<Exc::PyDifferentEnvsError>;
    case K::VariableExists: return exc_of<Exc::PyVariableExistsError>;
    case K::VariableNotExisting: return exc_of<Exc::PyVariableNotExistingError>;
    case K::VariableNameInvalid: return exc_of<Exc::PyVariableNamesError>;
    case K::ConstraintNameInvalid: return exc_of<Exc::PyIllegalConstraintNameError>;
    case K::InvalidBounds: return exc_of<Exc::PyVariableCreationError>;
    case K::InvalidInversion: return exc_of<Exc::PyUnsupportedOperationError>;
    case K::Compression: return exc_of<Exc::PyCompressionError>;
    case K::Decoding: return exc_of<Exc::PyDecodeError>;
    case K::Formatter: return exc_of<Exc::PyOrvoModelError>;
    case K::UnsupportedOperation: return exc_of<Exc::PyUnsupportedOperationError>;
    case K::Internal: return exc_of<Exc::PyOrvoModelError>;
    case K::Dtype: return exc_of<Exc::PySampleColCreationError>;
    case K::Computation: return exc_of<Exc::PyComputationError>;
    case K::NoConstraintForKey: return exc_of<Exc::PyNoConstraintForKeyError>;
    case K::DuplicateConstraintName: return exc_of<Exc::PyDuplicateConstraintNameError>;
    case K::ModelNotQuadratic: return exc_of<Exc::PyModelNotQuadraticError>;
    case K::ModelNotUnconstrained: return exc_of<Exc::PyModelNotUnconstrainedError>;
    case K::ModelSenseNotMinimize: return exc_of<Exc::PyModelSenseNotMinimizeError>;
    case K::Vtype: return exc_of<Exc::PyModelVtypeError>;
    case K::Translation: return exc_of<Exc::PyTranslationError>;
    // The only kind raised as a built-in class, so an ordinary `except IndexError` catches it.
    case K::IndexOutOfBounds: return exc_IndexError;
    case K::Evaluation: return exc_of<Exc::PyEvaluationError>;
    case K::SampleIncorrectLength: return exc_of<Exc::PySampleIncorrectLengthError>;
    case K::SampleUnexpectedVariable: return exc_of<Exc::PySampleUnexpectedVariableError>;
    case K::SampleIncompatibleVtype: return exc_of<Exc::PySampleIncompatibleVtypeError>;
    case K::VariableNames: return exc_of<Exc::PyVariableNamesError>;
    case K::TransformationPass: return exc_of<Exc::PyTransformationPassError>;
    case K::AnalysisPass: return exc_of<Exc::PyAnalysisPassError>;
    case K::IfElsePass: return exc_of<Exc::PyIfElsePassError>;
    case K::MetaAnalysisPass: return exc_of<Exc::PyMetaAnalysisPassError>;
    case K::Transformation: return exc_of<Exc::PyTransformError>;
    case K::RandomSampling: return exc_of<Exc::PyRandomSamplingError>;
    case K::InvalidTolerance: return exc_of<Exc::PyInvalidToleranceError>;
    case K::Infeasible: return exc_of<Exc::PyModelInfeasibleError>;
    // error_to_pyerr never passes WithCause here, since it handles that kind before calling. This
    // kind, and any value outside the enum, reaches the fault below.
    case K::WithCause: break;
  }
  fault("no exception class for the error kind " + std::string(error_kind_name(kind)));
}

}  // namespace

// The PyErr becomes an exception object, and its reference is kept until the destructor runs. The
// exception's str, capped, is stored as the text.
PythonCause::PythonCause(PyErr err)
    : exc_(std::move(err).into_exception().release()), text_(capped_message(str_of(exc_))) {}

// Takes over exc's reference.
PythonCause::PythonCause(PyRef exc, std::string text)
    : exc_(exc.release()), text_(capped_message(std::move(text))) {}

// Releases the reference taken in the constructor.
PythonCause::~PythonCause() { release_ref(exc_); }

CoreError with_python_cause(CoreError inner, PyErr cause) {
  return CoreError::with_cause(std::move(inner), std::make_shared<const PythonCause>(std::move(cause)));
}

PyErr error_to_pyerr(CoreError err) {
  if (err.kind() != ErrorKind::WithCause) {
    return PyErr(target_of(err.kind()), err.display());
  }
  // The exception is the inner error's; a Python cause is chained onto it,
  // unless it is one that leaves every call as it was raised.
  const auto* cause = dynamic_cast<const PythonCause*>(err.cause().get());
  if (cause != nullptr) {
    // When passes_through holds for the cause's exception, that exception is raised in place of
    // the inner error, and the inner error is dropped.
    PyErr raised = PyErr::from_exception(PyRef::borrow(cause->exception()));
    if (raised.passes_through()) return raised;
  }
  // A WithCause with no inner error is raised as PyOrvoModelError with an empty message.
  PyErr inner = err.inner() != nullptr ? error_to_pyerr(*err.inner())
                                       : PyErr(exc_of<Exc::PyOrvoModelError>, std::string());
  if (cause != nullptr) {
    // materialize yields the exception object so its cause can be set. Py_NewRef adds the
    // reference that PyException_SetCause takes over, leaving PythonCause's own reference in
    // place.
    PyObject* exc = inner.materialize();
    PyException_SetCause(exc, Py_NewRef(cause->exception()));
  }
  return inner;
}

}  // namespace ov::py
