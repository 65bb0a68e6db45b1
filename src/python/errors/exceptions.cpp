/*
 * Creates the module's exception classes on demand from one static table and hands out references
 * to them. Each Exc enumerator is an index into both kClassDefs and the process-wide cell array.
 * The inline exception_type in the header serves a set cell directly; otherwise it calls
 * exception_type_slow, which first obtains the base class through exception_type and then builds
 * the class and stores it in the cell. Because each row's base is an earlier row, this recursion
 * only moves toward the start of the table and ends at Exception. A class that Python cannot
 * create is reported through fault rather than as a returned error.
 */
#include "python/errors/exceptions.hpp"

#include "fault/fault.hpp"
#include "python/bind/module_exceptions.hpp"

namespace ov::py {
namespace detail {
// One cell per Exc, indexed by the enumerator's integer value. constinit makes the array
// constant-initialised, so every cell starts unset before any code runs, and a set cell holds the
// reference to its class that the module keeps.
constinit OnceCell<PyObject*> g_exception_cells[kExcCount];
}  // namespace detail

namespace {

// Sentinel base index meaning the class derives directly from Python's built-in Exception; no
// table row has a negative index, so it cannot collide with one.
constexpr int kNoBase = -1;

// How one class is created.
struct ExceptionClassDef {
  // Passed unchanged to PyErr_NewExceptionWithDoc, which takes the text after the last dot as the
  // class name and the part before it as the module, so each class reports its module as
  // builtins.errors.
  const char* dotted_name;
  int base;  // index into the table, or kNoBase for Exception
  const char* doc;  // null: no docstring
};

// One row per Exc in enum order, since rows are found by the enumerator's integer value; moving a
// row without moving its enumerator would give a class another class's name, base and docstring.
// Every base names an earlier row, so creation never reenters its own cell: PyModelInfeasibleError
// (row 38) has base PyTransformError (row 35), whose base PyTransformationError (row 30) derives
// from PyOrvoModelError (row 0), which derives from Exception.
constexpr ExceptionClassDef kClassDefs[kExcCount] = {
    {"builtins.errors.PyOrvoModelError", kNoBase,
     "The based OrvoModel error type."},
    {"builtins.errors.PyUnsupportedOperationError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an operation is used on an unsupported type."},
    {"builtins.errors.PyCompressionError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an error occurred during the compression step of encoding."},
    {"builtins.errors.PyInternalPanicError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an internal and unrecoverable error occurred."},
    {"builtins.errors.PyComputationError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an error occurred in an internal computation."},
    {"builtins.errors.PyDuplicateConstraintNameError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when a duplicate constraint name is used."},
    {"builtins.errors.PyVariableOutOfRangeError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when a variable referenced in an expression is out of bounds for the environment.\n\nThis error typically occurs when querying coefficients (linear, quadratic,\nor higher-order) from an `Expression` using a `Variable` whose index does not\nexist in the environment's internal registry.\n\nThis may happen if:\n    - A variable is used from a different environment\n    - A variable was removed or never registered properly\n    - A raw index or tuple refers to a non-existent variable ID"},
    {"builtins.errors.PyVariableExistsError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when trying to create a variable with a name that already exists.\n\nVariable names must be unique within an `Environment`. Attempting to redefine\na variable with the same name will raise this exception."},
    {"builtins.errors.PyVariableNotExistingError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when trying to get a variable with a name that does not exist."},
    {"builtins.errors.PyVariableCreationError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an error occurs during the creation of a variable.\n\nFor example, binary and spin variables cannot be created with bounds."},
    {"builtins.errors.PyVariablesFromDifferentEnvsError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when multiple variables from different environments are used together.\n\nAll variables in an expression or constraint must belong to the same\n`Environment`. Mixing across environments is disallowed to ensure consistency."},
    {"builtins.errors.PyDifferentEnvsError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when two incompatible environments are passed to a model or operation.\n\nUnlike `VariablesFromDifferentEnvsError`, this error may occur at the model level\nor in structural operations that require consistency across multiple environments."},
    {"builtins.errors.PyNoActiveEnvironmentFoundError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when a variable or expression is created without an active environment context.\n\nThis typically happens when not using `with Environment(): ...` and no environment\nwas explicitly provided."},
    {"builtins.errors.PyMultipleActiveEnvironmentsError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when multiple environments are active simultaneously.\n\nThis is a logic error, since `orvo_model` only supports one active environment\nat a time. This is enforced to maintain clarity and safety."},
    {"builtins.errors.PyDecodeError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when decoding or deserialization of binary data fails.\n\nThis can occur if the encoded data is corrupted, incompatible, or not generated\nby `.encode()`."},
    {"builtins.errors.PyIllegalConstraintNameError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when a constraint is tried to be created with an illegal name."},
    {"builtins.errors.PyTranslationError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an error occurred during translation."},
    {"builtins.errors.PyModelNotQuadraticError", static_cast<int>(Exc::PyTranslationError),
     "Raised when a model is expected to be quadratic but contains higher-order terms.\n\nSome solvers or transformations require the model to have at most quadratic\nexpressions. This error signals that unsupported terms were detected."},
    {"builtins.errors.PyModelNotUnconstrainedError", static_cast<int>(Exc::PyTranslationError),
     "Raised when an operation requires an unconstrained model, but constraints are present.\n\nSome solution methods may only work on unconstrained models, such as when\ntransforming a symbolic model to a low-level format."},
    {"builtins.errors.PyModelSenseNotMinimizeError", static_cast<int>(Exc::PyTranslationError),
     "Raised when an operation requires a model with minimization sense, but has maximization sense.\n\nSome model formats only work with minimization sense. In this case, consider\nsetting the sense to `minimize` before the transformation, and multiplying the\nobjective by `-1` if necessary."},
    {"builtins.errors.PyModelVtypeError", static_cast<int>(Exc::PyTranslationError),
     "Raised when an operation has certain constraints on a model's variable types that are violated.\n\nSome solution methods may only work on models where all variables have the same\ntype, or where only certain variable types are permitted."},
    {"builtins.errors.PyVariableNamesError", static_cast<int>(Exc::PyTranslationError),
     "Raised when the QuboTranslator tries to create a model from a QUBO matrix, but the provided variable names are invalid.\n\nIf variable names are provided to the QuboTranslator, they have to be unique, and the number of names has to match the number of variables in the QUBO matrix."},
    {"builtins.errors.PyEvaluationError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an error occured during evaluation of a model."},
    {"builtins.errors.PySolutionTranslationError", static_cast<int>(Exc::PyOrvoModelError),
     nullptr},
    {"builtins.errors.PySampleIncorrectLengthError", static_cast<int>(Exc::PySolutionTranslationError),
     "Raised when a sample length is different from the number of model variables.\n\nWhen an external solution format is translated to an OrvoModel Solution, the number of\nvariable assignments in the solution's sample has to exactly match the number of\nvariables in the model environment that is passed to the translator."},
    {"builtins.errors.PySampleUnexpectedVariableError", static_cast<int>(Exc::PySolutionTranslationError),
     "Raised when a sample contains a variable with a name that is not present in the environment.\n\nWhen a sample is translated to an OrvoModel Result, the currently active environment has to\ncontain the same variables as the sample."},
    {"builtins.errors.PySampleIncompatibleVtypeError", static_cast<int>(Exc::PySolutionTranslationError),
     "Raised when a sample's assignments have variable types incompatible with the model's variable types.\n\nWhen an external solution format is translated to a OrvoModel Solution, the variable\nassignments are tried to be converted into the model's corresponding variable type.\nThis may fail when the assignment types are incompatible.\n\nNote that conversions with precision loss or truncation are admitted, but\nconversions of variables outside the permitted range will fail."},
    {"builtins.errors.PyStartCannotBeInferredError", static_cast<int>(Exc::PyOrvoModelError),
     "To be raised when the start value in the quicksum cannot be inferred."},
    {"builtins.errors.PySampleColCreationError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an error occured during creation of a sample column."},
    {"builtins.errors.PyNoConstraintForKeyError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised getting a constraint from the constraints that does not exist."},
    {"builtins.errors.PyTransformationError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an error occured during a transformation."},
    {"builtins.errors.PyTransformationPassError", static_cast<int>(Exc::PyTransformationError),
     "Raised when an error occured during execution of a transformation pass."},
    {"builtins.errors.PyAnalysisPassError", static_cast<int>(Exc::PyTransformationError),
     "Raised when an error occured during execution of an analysis pass."},
    {"builtins.errors.PyIfElsePassError", static_cast<int>(Exc::PyTransformationError),
     "Raised when an error occurred during execution of an if-else pass."},
    {"builtins.errors.PyMetaAnalysisPassError", static_cast<int>(Exc::PyTransformationError),
     "Raised when an error occured during execution of a meta analysis pass."},
    {"builtins.errors.PyTransformError", static_cast<int>(Exc::PyTransformationError),
     "Raised when an error occured during compilation."},
    {"builtins.errors.PyRandomSamplingError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an error occured during random sampling."},
    {"builtins.errors.PyInvalidToleranceError", static_cast<int>(Exc::PyOrvoModelError),
     "Raised when an invalid tolerance is specified."},
    {"builtins.errors.PyModelInfeasibleError", static_cast<int>(Exc::PyTransformError),
     "Raised when the model is found to be infeasible."},
};

}  // namespace

// Reads the table without creating the class, so the name is available before first use; e must be
// one of the kExcCount enumerators, because its value is used as an unchecked index.
const char* exception_dotted_name(Exc e) { return kClassDefs[static_cast<int>(e)].dotted_name; }

namespace detail {

// Reached from exception_type when the cell is not yet set; like the fast path, it returns a new
// reference that the caller must release.
PyObject* exception_type_slow(Exc e) {
  const int index = static_cast<int>(e);
  // Building a subclass calls exception_type for its base inside this initialiser, which may in
  // turn fill the base's cell; this nests only into cells of lower index, never back into this
  // one.
  auto created = g_exception_cells[index].get_or_init([&]() -> PyResult<PyObject*> {
    const ExceptionClassDef& def = kClassDefs[index];
    // Both branches yield a new reference to the base, which is why it is released unconditionally
    // after the call below; the new class holds its own reference to its base.
    PyObject* base = def.base == kNoBase ? Py_NewRef(PyExc_Exception)
                                         : exception_type(static_cast<Exc>(def.base));
    // The last argument is the class dictionary; passing null leaves Python to create an empty
    // one. On success, the returned new reference becomes the cell's value.
    PyObject* type = PyErr_NewExceptionWithDoc(def.dotted_name, def.doc, base, nullptr);
    Py_DECREF(base);
    // Fetching clears the pending Python error and turns it into a value that can be described, so
    // the fault message carries Python's own reason for the failure.
    if (type == nullptr) {
      PyErr err = PyErr::fetch();
      fault("Failed to initialize new exception type.: " + describe(err.materialize()));
    }
    // The cell keeps this reference, and nothing here releases it, so the class stays alive for
    // the rest of the process.
    return type;
  });
  // Creation failures are faults, so a returned value is always set.
  return Py_NewRef(*created);
}

}  // namespace detail

// Returns a new reference, like every exception_type call, so the caller must release it.
PyObject* internal_panic_type() { return exception_type(Exc::PyInternalPanicError); }

}  // namespace ov::py
