import pytest

import _ov
from _ov import PyComparator, PyCtype, PySense, PyTranslationTarget, PyValueSource, PyVtype

VARIANTS = {
    PyVtype: ("vtype", ["Binary", "InvertedBinary", "Spin", "Integer", "Real"],
              ["binary", "inverted_binary", "spin", "integer", "real"]),
    PySense: ("sense", ["Min", "Max"], ["min", "max"]),
    PyCtype: ("ctype", ["Unconstrained", "Equality", "Inequality", "LessEqual", "GreaterEqual"],
              ["unconstrained", "equality", "inequality", "less_equal", "greater_equal"]),
    PyComparator: ("comparator", ["Eq", "Le", "Ge"], ["eq", "le", "ge"]),
    PyValueSource: ("value_source", ["Raw", "Obj"], ["raw", "obj"]),
    PyTranslationTarget: ("translation_target",
                          ["Qubo", "Lp", "Mps", "Bqm", "Cqm", "OptMapper", "SparseObservable"],
                          ["qubo", "lp", "mps", "bqm", "cqm", "opt_mapper", "sparse_observable"]),
}


@pytest.mark.parametrize("cls", list(VARIANTS), ids=lambda c: c.__name__)
def test_variants(cls):
    kind, names, capsules = VARIANTS[cls]
    name = cls.__name__
    assert cls.__module__ == "builtins" and cls.__qualname__ == name
    assert cls.__doc__ == f"Python-facing wrapper for [`{name[2:]}`]."
    for number, (variant, capsule) in enumerate(zip(names, capsules)):
        value = getattr(cls, variant)
        assert value is getattr(cls, variant)
        assert type(value) is cls
        assert repr(value) == str(value) == f"{name}.{variant}"
        assert int(value) == number and value == number and number == value
        assert value._to_capsule() == f"builtins.capsule.{kind}.{capsule}"
        assert cls._from_capsule(value._to_capsule()) is value
        assert cls._from_capsule(capsule=value._to_capsule()) is value


def test_equality_rules():
    assert PyVtype.Spin == 2 and 2 == PyVtype.Spin
    assert not (PyVtype.Spin != 2) and PyVtype.Spin != 3
    assert PyVtype.Binary == False  # noqa: E712 - bool is an integer
    assert PyVtype.InvertedBinary == True  # noqa: E712
    assert PyVtype.Binary != 0.0 and PyVtype.Binary != "Binary"
    assert PySense.Min != PyVtype.Binary
    assert PyVtype.Spin == PyVtype.Spin and PyVtype.Spin != PyVtype.Real

    class Index:
        def __index__(self):
            return 4

    class BadIndex:
        def __index__(self):
            raise RuntimeError("never surfaces")

    assert PyVtype.Real == Index()
    assert PyVtype.Real != BadIndex()
    assert PyVtype.Real != 2**70


@pytest.mark.parametrize("operation", [
    lambda: PyVtype.Binary < PyVtype.Spin,
    lambda: PyVtype.Binary <= 1,
    lambda: hash(PyVtype.Binary),
    lambda: {PySense.Min: 1},
    lambda: [1, 2][PySense.Max],
    lambda: PyVtype(),
])
def test_refused_operations(operation):
    with pytest.raises(TypeError):
        operation()


def test_not_subclassable_and_always_true():
    with pytest.raises(TypeError):
        type("Sub", (PyVtype,), {})
    assert all(bool(v) for v in (PyVtype.Binary, PySense.Min, PyCtype.Unconstrained))


def test_from_capsule_errors():
    with pytest.raises(_ov.PyOrvoModelError) as info:
        PyVtype._from_capsule("builtins.capsule.vtype.Binary")
    assert str(info.value) == "internal OrvoModel error: 'unknown vtype capsule: builtins.capsule.vtype.Binary'"
    with pytest.raises(_ov.PyOrvoModelError, match="unknown translation_target capsule: x"):
        PyTranslationTarget._from_capsule("x")
    with pytest.raises(TypeError) as info:
        PyVtype._from_capsule(3)
    assert str(info.value) == "'int' object is not an instance of 'str'"
    assert info.value.__notes__ == ["while processing 'capsule'"]
    assert PyVtype._to_capsule.__doc__ is None and PyVtype._from_capsule.__doc__ is None


def test_enum_arguments_and_results():
    T = pytest.importorskip("_ov_testing")
    copy = T.make_ov_module()
    assert T.vtype_number(copy.PyVtype.Integer) == 3
    assert T.vtype_of(2) is copy.PyVtype.Spin
    assert T.sense_number(copy.PySense.Max) == 1
    for wrong, text in [(0, "'int' object is not an instance of 'PyVtype'"),
                        (None, "'None' is not an instance of 'PyVtype'"),
                        (copy.PySense.Min, "'PySense' object is not an instance of 'PyVtype'")]:
        with pytest.raises(TypeError) as info:
            T.vtype_number(wrong)
        assert str(info.value) == text
        assert info.value.__notes__ == ["while processing 'vtype'"]
