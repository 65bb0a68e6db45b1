import pytest

import _ov
from support import run_fresh

BASES = {
    "PyOrvoModelError": "Exception",
    "PyModelNotQuadraticError": "PyTranslationError",
    "PyModelNotUnconstrainedError": "PyTranslationError",
    "PyModelSenseNotMinimizeError": "PyTranslationError",
    "PyModelVtypeError": "PyTranslationError",
    "PyVariableNamesError": "PyTranslationError",
    "PySampleIncorrectLengthError": "PySolutionTranslationError",
    "PySampleUnexpectedVariableError": "PySolutionTranslationError",
    "PySampleIncompatibleVtypeError": "PySolutionTranslationError",
    "PyTransformationPassError": "PyTransformationError",
    "PyAnalysisPassError": "PyTransformationError",
    "PyIfElsePassError": "PyTransformationError",
    "PyMetaAnalysisPassError": "PyTransformationError",
    "PyTransformError": "PyTransformationError",
    "PyModelInfeasibleError": "PyTransformError",
}


def exception_names():
    return _ov.__all__[-39:]


def test_classes_names_and_bases():
    names = exception_names()
    assert len(names) == 39 and names[0] == "PyOrvoModelError" and names[-1] == "PyModelInfeasibleError"
    for name in names:
        cls = getattr(_ov, name)
        assert (cls.__module__, cls.__name__, cls.__qualname__) == ("builtins.errors", name, name)
        assert cls.__bases__ == (getattr(_ov, BASES.get(name, "PyOrvoModelError"), Exception),)
        assert cls.__doc__ is None or not cls.__doc__.endswith("\n")
    chain = [c.__name__ for c in _ov.PyModelInfeasibleError.__mro__]
    assert chain[:5] == ["PyModelInfeasibleError", "PyTransformError", "PyTransformationError",
                         "PyOrvoModelError", "Exception"]


@pytest.mark.parametrize("name, doc", [
    ("PyOrvoModelError", "The based OrvoModel error type."),
    ("PySolutionTranslationError", None),
    ("PyVariableOutOfRangeError",
     "Raised when a variable referenced in an expression is out of bounds for the environment.\n\n"
     "This error typically occurs when querying coefficients (linear, quadratic,\nor higher-order) "
     "from an `Expression` using a `Variable` whose index does not\nexist in the environment's "
     "internal registry.\n\nThis may happen if:\n    - A variable is used from a different "
     "environment\n    - A variable was removed or never registered properly\n    - A raw index or "
     "tuple refers to a non-existent variable ID"),
    ("PyEvaluationError", "Raised when an error occured during evaluation of a model."),
    ("PyStartCannotBeInferredError", "To be raised when the start value in the quicksum cannot be inferred."),
])
def test_docstrings(name, doc):
    assert getattr(_ov, name).__doc__ == doc


def test_ifelse_error_has_one_line_doc():
    doc = _ov.PyIfElsePassError.__doc__
    assert doc and "\n" not in doc


# ---- mapping of core errors, through the test-only extension ----

# number, exception, message (text "t", second text "r")
MAPPING = [
    (0, "PyDifferentEnvsError", "different environments encountered"),
    (1, "PyVariableExistsError", "variable exists: t"),
    (2, "PyVariableNotExistingError", "variable does not exist: t"),
    (3, "PyVariableNamesError", "variable name 't' invalid: r"),
    (4, "PyIllegalConstraintNameError", "constraint name invalid: t"),
    (5, "PyVariableCreationError", "invalid bounds: t"),
    (6, "PyUnsupportedOperationError", "invalid inversion: t"),
    (7, "PyCompressionError", "compression failed: t"),
    (8, "PyDecodeError", "decoding failed: t"),
    (9, "PyOrvoModelError", "formatting failed: t"),
    (10, "PyUnsupportedOperationError", "unsupported operation: t"),
    (11, "PyOrvoModelError", "internal OrvoModel error: 't'"),
    (12, "PySampleColCreationError", "invalid data type: t"),
    (13, "PyComputationError", "error during computation: t"),
    (14, "PyNoConstraintForKeyError", "no constraint for key: t"),
    (15, "PyDuplicateConstraintNameError", "duplicate constraint name: t"),
    (16, "PyModelNotQuadraticError", "the model is not linear or quadratic"),
    (17, "PyModelNotUnconstrainedError", "the model is not unconstrained"),
    (18, "PyModelSenseNotMinimizeError", "the model's sense is not Minimize"),
    (19, "PyModelVtypeError", "unexpected Vtype: t"),
    (20, "PyTranslationError", "translation error: t"),
    (21, "IndexError", "index out of bounds: t"),
    (22, "PyEvaluationError", "error in evaluation: t"),
    (23, "PySampleIncorrectLengthError", "sample incorrect length: t"),
    (24, "PySampleUnexpectedVariableError", "sample contains unexpected variable: t"),
    (25, "PySampleIncompatibleVtypeError", "sample contains incompatible variable assignments"),
    (26, "PyVariableNamesError", "t"),
    (27, "PyTransformationPassError", "error in Transformation pass 't': r"),
    (28, "PyAnalysisPassError", "error in Analysis pass 't': r"),
    (29, "PyIfElsePassError", "error in IfElse pass: t"),
    (30, "PyMetaAnalysisPassError", "error in MetaAnalysis pass 't': r"),
    (31, "PyTransformError", "transformation error: t"),
    (32, "PyRandomSamplingError", "random sampling failed due to: t"),
    (33, "PyInvalidToleranceError", "invalid tolerance: t"),
    (34, "PyModelInfeasibleError", "model is infeasible at t: r"),
]


@pytest.fixture(scope="module")
def T():
    return pytest.importorskip("_ov_testing")


@pytest.fixture(scope="module")
def ov_copy(T):
    # A module object of the test extension's own copy of `_ov`: its exception
    # classes are the ones the test extension raises.
    return T.make_ov_module()


@pytest.mark.parametrize("number, name, message", MAPPING)
def test_core_error_mapping(T, ov_copy, number, name, message):
    expected = IndexError if name == "IndexError" else getattr(ov_copy, name)
    with pytest.raises(BaseException) as info:
        T.core_error(number, "t", "r")
    exc = info.value
    assert type(exc) is expected
    assert exc.args == (message,) and str(exc) == message
    assert not hasattr(exc, "record")
    assert exc.__cause__ is None


def test_errors_are_fresh_instances_of_the_module_types(T, ov_copy):
    caught = []
    for _ in range(2):
        with pytest.raises(ov_copy.PyDecodeError) as info:
            T.core_error(8, "x")
        caught.append(info.value)
    assert caught[0] is not caught[1]
    with pytest.raises(ov_copy.PyDecodeError, match="^decoding failed: from a Result$"):
        T.core_result(8)
    assert T.core_result(-1) == 7


def test_only_the_intended_bases_catch(T, ov_copy):
    with pytest.raises(IndexError):
        try:
            T.core_error(21, "t")
        except ov_copy.PyOrvoModelError:
            pytest.fail("IndexError is not a module error")
    with pytest.raises(ov_copy.PyOrvoModelError) as info:
        try:
            T.core_error(11, "t")
        except ov_copy.PyTranslationError:
            pytest.fail("Internal maps to the root class itself")
    assert type(info.value) is ov_copy.PyOrvoModelError


def test_python_cause_is_chained(T, ov_copy):
    cause = ValueError("user code failed")
    with pytest.raises(ov_copy.PyOrvoModelError) as info:
        T.core_error_with_causes(11, "t", [cause])
    exc = info.value
    assert str(exc) == "internal OrvoModel error: 't'"
    assert exc.__cause__ is cause and exc.__suppress_context__


def test_outer_cause_is_set_last(T, ov_copy):
    inner, outer = KeyError("inner"), ValueError("outer")
    with pytest.raises(ov_copy.PyDecodeError) as info:
        T.core_error_with_causes(8, "t", [inner, outer])
    assert str(info.value) == "decoding failed: t"
    assert info.value.__cause__ is outer


def test_text_cause_is_not_chained(T, ov_copy):
    with pytest.raises(ov_copy.PyTransformError) as info:
        T.core_error_with_causes(31, "t", ["plain text cause"])
    assert str(info.value) == "transformation error: t"
    assert info.value.__cause__ is None


# A module exception class whose __new__ returns no exception: the error
# raises the TypeError that the interpreter raises for such a class, whatever
# road it takes (raised as made, or made first to carry a note, a Python
# cause or the record). The module used what the class returned as the
# exception, and crashed. In a child interpreter, since the class stays
# rebound.
@pytest.mark.parametrize("use, cls", [
    ("model.add_variable('x')", "PyVariableExistsError"),
    ("ov.PyBounds(lower='low')", "PyOrvoModelError"),
    ("ov.PyPassManager([Failing()]).run(model)", "PyTransformError"),
    ("model.objective.filter(failing)", "PyComputationError"),
])
def test_exception_class_whose_new_returns_no_exception(use, cls):
    script = f"""
import _ov as ov
model = ov.PyModel("m", ov.PySense.Min, None)
model.objective = model.add_variable("x")
def failing(*args):
    raise ValueError("boom")
class Failing(ov.PyAnalysisPass):
    def name(self):
        return "failing"
    def requires(self):
        return []
    def provides(self):
        return "k"
    _run = failing
ov.PyOrvoModelError.__new__ = staticmethod(lambda cls, *args: 42)
try:
    {use}
except TypeError as err:
    print(err)
"""
    done = run_fresh(script, timeout=60)
    text = f"calling <class 'builtins.errors.{cls}'> should have returned an instance of BaseException, not int"
    assert (done.returncode, done.stdout.strip(), done.stderr) == (0, text, "")
