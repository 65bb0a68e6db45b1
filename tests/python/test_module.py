import ctypes
import importlib
import shutil
import struct
import subprocess
import sys

import pytest

import _ov
import _ov_testing

CLASS_ORDER = [
    "PyValueSource", "PyVtype", "PySense", "PyCtype", "PyComparator", "PyTranslationTarget",
    "PyUnbounded", "PyExpression", "PyVariable", "PyEnvironment", "PyBounds", "PyModel",
    "PyModelMetadata", "PyConstraint", "PyModelSpecs", "PyConstraintCollection", "PySolution",
    "PyTimer", "PyTiming", "PySubTimer", "PyConstraintCollectionIterator", "PyExpressionIterator",
    "PyConstant", "PyLinear", "PyQuadratic", "PyHigherOrder", "PyLpTranslator", "PyMpsTranslator",
    "PyBqmTranslator", "PyQuboTranslator", "PyQubo", "PyPassManager", "PyTransformationOutput",
    "PyTransformationRecord", "PyPassContext", "PyTransformationPass", "PyAnalysisPass",
    "PyControlFlowPass", "PyControlFlowPlan", "PyPipeline", "PyPassEntry", "PyCompositePass",
    "PyMetaAnalysisPass", "PyCheckModelSpecsAnalysis", "PyMaxBiasAnalysis", "PyMaxBias",
    "PyMinValueForConstraintAnalysis", "PyMinConstraintValues", "PySpecsAnalysis",
    "PyCheckInfeasibleConstraintsAnalysis", "PyIntegerToBinaryPass", "PyBinarySpinPass",
    "PyChangeSensePass", "PyEqualityConstraintsToQuadraticPenaltyPass", "PyGeToLeConstraintsPass",
    "PyLeToEqConstraintsPass", "PyReduceInvertedBinaryPass", "PyIfElsePass",
    "PyToUnconstrainedBinaryPipeline", "PyToBinaryMinimizationPipeline",
]

EXCEPTION_ORDER = [
    "PyOrvoModelError", "PyUnsupportedOperationError", "PyCompressionError", "PyInternalPanicError",
    "PyComputationError", "PyDuplicateConstraintNameError", "PyVariableOutOfRangeError",
    "PyVariableExistsError", "PyVariableNotExistingError", "PyVariableCreationError",
    "PyVariablesFromDifferentEnvsError", "PyDifferentEnvsError", "PyNoActiveEnvironmentFoundError",
    "PyMultipleActiveEnvironmentsError", "PyDecodeError", "PyIllegalConstraintNameError",
    "PyTranslationError", "PyModelNotQuadraticError", "PyModelNotUnconstrainedError",
    "PyModelSenseNotMinimizeError", "PyModelVtypeError", "PyVariableNamesError", "PyEvaluationError",
    "PySolutionTranslationError", "PySampleIncorrectLengthError", "PySampleUnexpectedVariableError",
    "PySampleIncompatibleVtypeError", "PyStartCannotBeInferredError", "PySampleColCreationError",
    "PyNoConstraintForKeyError", "PyTransformationError", "PyTransformationPassError",
    "PyAnalysisPassError", "PyIfElsePassError", "PyMetaAnalysisPassError", "PyTransformError",
    "PyRandomSamplingError", "PyInvalidToleranceError", "PyModelInfeasibleError",
]


def check_all(module):
    names = module.__all__
    assert isinstance(names, list) and all(type(n) is str for n in names)
    assert len(set(names)) == len(names)
    assert names[:2] == ["__version__", "__capsule_abi__"]
    rest = names[2:]
    if rest and rest[0] == "quicksum":
        rest = rest[1:]
    assert rest[-39:] == EXCEPTION_ORDER
    classes = rest[:-39]
    # The classes built so far, in the registration order of all 60.
    assert classes == [c for c in CLASS_ORDER if c in classes]
    for name in names:
        assert hasattr(module, name)


def test_attributes_and_all():
    assert _ov.__version__ == "0.7.2"
    assert type(_ov.__capsule_abi__) is int and _ov.__capsule_abi__ == 2
    assert _ov.__doc__ == ""
    check_all(_ov)
    for name in ["PyValueSource", "PyVtype", "PySense", "PyCtype", "PyTranslationTarget"]:
        assert name in _ov.__all__
    for name in _ov.__all__[2:]:
        obj = getattr(_ov, name)
        if isinstance(obj, type):
            assert obj.__name__ == name


def one_sample():
    env = _ov.PyEnvironment()
    x = _ov.PyVariable("x", _ov.PyVtype.Binary, env=env)
    return _ov.PySolution.from_dicts([{x: 1}], env, None, None, None, None, None, None)


# Every class with item access: an instance, whether the class iterates (by
# its own __iter__ only) and whether its keys are indices (the sequence
# protocol reaches its items by position).
ITEM_ACCESS = {
    "PyModelMetadata": (_ov.PyModelMetadata, False, False),
    "PyTiming": (lambda: _ov.PyTiming(1.0), False, False),
    "PyConstraintCollection": (_ov.PyConstraintCollection, True, False),
    "PySolution": (one_sample, True, True),
    "PySamplesIterator": (lambda: one_sample().samples, True, True),
    "PySampleView": (lambda: one_sample().samples[0], True, True),
}


@pytest.mark.parametrize("name", ITEM_ACCESS)
def test_iteration_only_where_the_class_defines_it(name):
    make, iterable, indexed = ITEM_ACCESS[name]
    obj = make()
    assert type(obj).__name__ == name
    assert ("__iter__" in vars(type(obj))) == iterable
    if iterable:
        assert len(list(obj)) == len(obj)
    else:
        with pytest.raises(TypeError, match=f"^'builtins.{name}' object is not iterable$"):
            iter(obj)
    if indexed:
        _ov_testing.sequence_item(obj, 0)
    else:
        with pytest.raises(TypeError, match="is not a sequence$"):
            _ov_testing.sequence_item(obj, 0)


def test_the_item_table_holds_every_module_class_with_item_access():
    classes = [getattr(_ov, name) for name in _ov.__all__ if isinstance(getattr(_ov, name), type)]
    assert {c.__name__ for c in classes if hasattr(c, "__getitem__")} <= set(ITEM_ACCESS)


def test_quicksum_function():
    assert _ov.__all__[2] == "quicksum"
    f = _ov.quicksum
    assert f.__name__ == "quicksum"
    assert f.__text_signature__ == "(iterable, start=None)"
    assert f.__doc__ is None
    assert f.__module__ == _ov.__name__


def test_second_module_object_shares_types():
    first = sys.modules["_ov"]
    del sys.modules["_ov"]
    try:
        second = importlib.import_module("_ov")
    finally:
        sys.modules["_ov"] = first
    assert second is not first
    assert second.__all__ == first.__all__ and second.__all__ is not first.__all__
    for name in first.__all__[2:]:
        if isinstance(getattr(first, name), type):
            assert getattr(second, name) is getattr(first, name)
    if hasattr(first, "quicksum"):
        assert second.quicksum is not first.quicksum


# ---- the exported entry points, read with ctypes ----

EXPECTED_SLOTS = [(85, 0), (109, 2), (87, 4), (100, 2), (101, 2), (0, 0)]


@pytest.fixture(scope="module")
def lib():
    return ctypes.PyDLL(_ov.__file__)


def slot_records(lib):
    lib.PyModExport__ov.restype = ctypes.c_void_p
    raw = ctypes.string_at(lib.PyModExport__ov(), 16 * 6)
    return list(struct.iter_unpack("<HHIQ", raw))


def test_slot_array_bytes(lib):
    records = slot_records(lib)
    assert [(i, f) for i, f, _, _ in records] == EXPECTED_SLOTS
    assert all(zero == 0 for _, _, zero, _ in records)
    values = {i: v for i, _, _, v in records}
    assert values[85] != 0
    assert ctypes.string_at(values[109], 16) == b"\x01\x00\x02\x00" + bytes(12)
    assert values[87] == 1
    assert ctypes.string_at(values[100], 4) == b"_ov\x00"
    assert ctypes.string_at(values[101], 1) == b"\x00"
    assert values[0] == 0


def test_definition_matches_slot_array(lib):
    values = {i: v for i, _, _, v in slot_records(lib)}
    lib.PyInit__ov.restype = ctypes.c_void_p
    definition = lib.PyInit__ov()
    # PyModuleDef: a 40-byte head, then name, doc, size, methods, slots.
    name, doc, size, methods, slots = struct.unpack("<QQqQQ", ctypes.string_at(definition + 40, 40))
    assert (name, doc, size, methods) == (values[100], values[101], 0, 0)
    pairs = []
    while not pairs or pairs[-1][0] != 0:  # up to the end mark, not beyond
        pairs.append(struct.unpack("<iiQ", ctypes.string_at(slots + 16 * len(pairs), 16)))
    if sys.version_info >= (3, 15):
        assert pairs[0][0] == 92 and pairs[1][0] == 0
    else:
        assert pairs[0][0] == 2 and pairs[0][2] == values[85]  # the same execution function
        if sys.version_info >= (3, 13):
            assert pairs[1][0] == 4 and pairs[1][2] == 1 and pairs[2][0] == 0
        else:
            assert pairs[1][0] == 0


@pytest.mark.skipif(shutil.which("nm") is None, reason="nm is not available")
def test_exactly_two_exports():
    out = subprocess.run(["nm", "-D", "--defined-only", _ov.__file__], capture_output=True,
                         text=True, check=True).stdout
    names = sorted(line.split()[-1] for line in out.splitlines() if line.strip())
    assert names == ["PyInit__ov", "PyModExport__ov"]
