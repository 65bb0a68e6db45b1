import ctypes
import gc
import sys
import threading
import weakref

import pytest

import _ov
import _ov_testing
from _ov import (PyBounds, PyComparator, PyConstraint, PyConstraintCollection, PyEnvironment, PyExpression, PyModel,
                 PyModelSpecs, PyPassContext, PySense, PySolution, PyUnbounded, PyVariable, PyVtype)

_get_name = ctypes.pythonapi.PyCapsule_GetName
_get_name.restype = ctypes.c_void_p
_get_name.argtypes = [ctypes.py_object]


def name_address(capsule):
    return _get_name(capsule)


def name_of(capsule):
    return ctypes.string_at(name_address(capsule)).decode()


class Value:
    """A metadata value that can be watched through a weak reference."""


@pytest.fixture
def parts():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    y = PyVariable("y", PyVtype.Binary, env=env)
    model = PyModel("m", PySense.Min, env)
    model.add_constraint(PyConstraint(x + y, 1, PyComparator.Le, name="first"))
    collection = PyConstraintCollection()
    collection.add_constraint(PyConstraint(x, 0, PyComparator.Ge), "own")
    return {
        "env": env, "x": x, "y": y, "model": model,
        PyConstraint: PyConstraint(x - y, 0, PyComparator.Eq, name="c"),
        "expression": x + 2 * y,
        "objective": model.objective,
        PyEnvironment: env,
        "collection": collection,
        "constraints": model.constraints,
        PyBounds: PyBounds(lower=-1, upper=3),
        PyPassContext: PyPassContext(),
        PySolution: PySolution.from_dict({"x": 1.0, "y": 0.0}, env, None, None, None, None, None, None),
        PyModel: model,
        PyVariable: y,
        PyModelSpecs: model.get_specs(),
    }


P = "orvomodel.abi2.builtins.capsule."
OBJECTS = [
    (PyConstraint, PyConstraint, "PyConstraint"),
    ("expression", PyExpression, "PyExprContent.Expr"),
    ("objective", PyExpression, "PyExprContent.Model"),
    (PyEnvironment, PyEnvironment, "PyEnvironment"),
    ("collection", PyConstraintCollection, "PyConstraintCollectionContent.Cc"),
    ("constraints", PyConstraintCollection, "PyConstraintCollectionContent.Model"),
    (PyBounds, PyBounds, "PyBounds"),
    (PyPassContext, PyPassContext, "PyPassContext"),
    (PySolution, PySolution, "PySolution"),
    (PyModelSpecs, PyModelSpecs, "PyModelSpecs"),
]


def capsules_of(exported):
    return [c for c in (exported if isinstance(exported, tuple) else (exported,)) if type(c).__name__ == "PyCapsule"]


@pytest.mark.parametrize("key, cls, base", OBJECTS)
def test_object_capsule_round_trip(parts, key, cls, base):
    obj = parts[key]
    capsule = obj._to_capsule()
    assert type(capsule).__name__ == "PyCapsule" and name_of(capsule) == P + base
    back = cls._from_capsule(capsule)
    assert type(back) is cls and back is not obj
    if cls is not PyPassContext:
        assert str(back) == str(obj)
    assert type(cls._from_capsule(capsule=capsule)) is cls  # a capsule serves any number of times


def test_tuple_capsules(parts):
    metadata, model = parts[PyModel]._to_capsule()
    assert (name_of(metadata), name_of(model)) == (P + "PyModelMetadata", P + "PyModel")
    index, env = parts[PyVariable]._to_capsule()
    assert (index, name_of(env)) == (1, P + "PyVar")
    back = PyVariable._from_capsule((index, env))
    assert type(back) is PyVariable and back.name == "y" and back.environment == parts["env"]


def test_one_name_pointer_per_kind(parts):
    made = []
    worker = threading.Thread(target=lambda: made.append(parts[PyConstraint]._to_capsule()))
    worker.start()
    worker.join()
    here = [parts[PyConstraint]._to_capsule(), PyConstraint(parts["x"], 1, PyComparator.Eq)._to_capsule()]
    assert len({name_address(c) for c in made + here}) == 1
    first, second = parts[PyModel]._to_capsule(), parts[PyModel]._to_capsule()
    assert [name_address(c) for c in first] == [name_address(c) for c in second]
    assert name_address(parts[PyEnvironment]._to_capsule()) != name_address(parts[PyVariable]._to_capsule()[1])


def test_abi_number_is_the_one_in_names(parts):
    assert _ov.__capsule_abi__ == 2
    assert name_of(parts[PyEnvironment]._to_capsule()).startswith(f"orvomodel.abi{_ov.__capsule_abi__}.")


def test_docstrings():
    for cls in (PyConstraint, PyModel, PyVariable, PyModelSpecs, PyUnbounded):
        assert cls._to_capsule.__text_signature__ == "($self)" and cls._to_capsule.__doc__ is None
        assert cls._from_capsule.__text_signature__ == "(capsule)" and cls._from_capsule.__doc__ is None


# ---- sharing ----

def test_imports_share_the_value(parts):
    x, y = parts["x"], parts["y"]
    env = PyEnvironment._from_capsule(parts[PyEnvironment]._to_capsule())
    assert env == parts["env"]
    PyVariable("z", PyVtype.Real, env=env)
    assert [v.name for v in parts["env"].variables()] == ["x", "y", "z"]

    expression = PyExpression._from_capsule(parts["expression"]._to_capsule())
    expression += y
    assert str(parts["expression"]) == str(x + 3 * y)

    objective = PyExpression._from_capsule(parts["objective"]._to_capsule())
    objective += x
    assert str(parts["model"].objective) == str(x + 0)

    own = PyConstraintCollection._from_capsule(parts["collection"]._to_capsule())
    own.add_constraint(PyConstraint(y, 1, PyComparator.Le), "more")
    assert len(parts["collection"]) == 2
    view = PyConstraintCollection._from_capsule(parts["constraints"]._to_capsule())
    view.add_constraint(PyConstraint(y, 1, PyComparator.Le), "viewed")
    assert len(parts["model"].constraints) == 2


def test_model_import_shares_model_and_metadata(parts):
    original = parts[PyModel]
    copy = PyModel._from_capsule(original._to_capsule())
    assert type(copy) is PyModel
    copy.add_constraint(PyConstraint(parts["x"], 0, PyComparator.Ge, name="added"))
    assert len(original.constraints) == 2
    original._metadata["k"] = "v"
    assert copy._metadata["k"] == "v"


def test_subclass_gets_the_base_class(parts):
    class SubConstraint(PyConstraint):
        pass

    class SubModel(PyModel):
        pass

    assert type(SubConstraint._from_capsule(parts[PyConstraint]._to_capsule())) is PyConstraint
    assert type(SubModel._from_capsule(parts[PyModel]._to_capsule())) is PyModel


# ---- lifetimes ----

def test_capsule_outlives_the_object(parts):
    c = PyConstraint(parts["x"], 1, PyComparator.Eq, name="kept")
    capsule = c._to_capsule()
    del c, parts[PyConstraint]
    gc.collect()
    assert PyConstraint._from_capsule(capsule).name == "kept"


def test_metadata_values_go_with_the_last_holder(parts):
    model = parts.pop(PyModel)
    del parts["model"]
    value = Value()
    watch = weakref.ref(value)
    model._metadata["v"] = value
    baseline = sys.getrefcount(value)
    exported = [model._to_capsule() for _ in range(3)]
    imported = [PyModel._from_capsule(t) for t in exported]
    assert sys.getrefcount(value) == baseline
    del value, model, imported
    gc.collect()
    assert watch() is not None  # the capsules still hold the map
    first = exported.pop()
    del exported
    assert watch() is not None
    del first
    assert watch() is None


def test_model_capsules_are_independent(parts):
    value = Value()
    watch = weakref.ref(value)
    parts[PyModel]._metadata["v"] = value
    metadata, model = parts.pop(PyModel)._to_capsule()
    del value, parts["model"], parts["objective"], parts["constraints"]
    gc.collect()
    del metadata
    assert watch() is None
    assert PyConstraintCollection._from_capsule(parts["collection"]._to_capsule()) is not None
    del model


# ---- refusals ----

def stale(base):
    """A capsule named as a module of the previous layout would name it."""
    import _ov_peer

    return _ov_peer.old_abi_capsule(base)


WRONG_NAME = "PyCapsule_GetPointer called with incorrect name"
UNEXPECTED = "input is an unexpected capsule type."


@pytest.mark.parametrize("cls, make, message", [
    (PyConstraint, lambda p: p[PyEnvironment]._to_capsule(), WRONG_NAME),
    (PyEnvironment, lambda p: p[PyVariable]._to_capsule()[1], WRONG_NAME),
    (PyExpression, lambda p: p[PyConstraint]._to_capsule(), UNEXPECTED),
    (PyConstraintCollection, lambda p: p["objective"]._to_capsule(), UNEXPECTED),
    (PyModelSpecs, lambda p: p[PyBounds]._to_capsule(), WRONG_NAME),
    (PyConstraint, lambda p: stale("builtins.capsule.PyConstraint"), WRONG_NAME),
    (PyExpression, lambda p: stale("builtins.capsule.PyExprContent.Expr"), UNEXPECTED),
    (PySolution, lambda p: stale("builtins.capsule.PySolution"), WRONG_NAME),
    (PyModel, lambda p: tuple(p[PyModel]._to_capsule()[::-1]), WRONG_NAME),
    (PyModel, lambda p: (stale("builtins.capsule.PyModelMetadata"), p[PyModel]._to_capsule()[1]), WRONG_NAME),
    (PyVariable, lambda p: (0, p[PyEnvironment]._to_capsule()), WRONG_NAME),
    (PyVariable, lambda p: (0, stale("builtins.capsule.PyVar")), WRONG_NAME),
])
def test_wrong_names(parts, cls, make, message):
    with pytest.raises(ValueError) as err:
        cls._from_capsule(make(parts))
    assert str(err.value) == message and not getattr(err.value, "__notes__", None)


@pytest.mark.parametrize("cls, arg, exc, message", [
    (PyConstraint, 1, TypeError, "'int' object is not an instance of 'PyCapsule'"),
    (PyBounds, "x", TypeError, "'str' object is not an instance of 'PyCapsule'"),
    (PyExpression, None, TypeError, "'None' is not an instance of 'PyCapsule'"),
    (PyModel, [1, 2], TypeError, "'list' object is not an instance of 'tuple'"),
    (PyModel, (1, 2, 3), ValueError, "expected tuple of length 2, but got tuple of length 3"),
    (PyModel, (1, 2), TypeError, "'int' object is not an instance of 'PyCapsule'"),
    (PyVariable, (0,), ValueError, "expected tuple of length 2, but got tuple of length 1"),
    (PyVariable, (2**32, None), OverflowError, "out of range integral type conversion attempted"),
    (PyVariable, (-1, None), OverflowError, "can't convert negative int to unsigned"),
    (PyVariable, ("0", None), TypeError, "'str' object cannot be interpreted as an integer"),
    (PyVariable, (2**32 - 1, None), TypeError, "'None' is not an instance of 'PyCapsule'"),
    (PyUnbounded, b"builtins.capsule.unbounded", TypeError, "'bytes' object is not an instance of 'str'"),
])
def test_argument_errors(cls, arg, exc, message):
    with pytest.raises(exc) as err:
        cls._from_capsule(arg)
    assert str(err.value) == message and err.value.__notes__ == ["while processing 'capsule'"]


def test_model_tuple_names_checked_before_any_reference(parts):
    metadata, model = parts[PyModel]._to_capsule()
    with pytest.raises(ValueError):
        PyModel._from_capsule((stale("builtins.capsule.PyModelMetadata"), model))
    assert sys.getrefcount(model) == 2  # the tuple item still holds the one capsule
    assert PyModel._from_capsule((metadata, model)).name == "m"


def test_variable_index_is_not_checked(parts):
    ghost = PyVariable._from_capsule((2**32 - 1, parts[PyVariable]._to_capsule()[1]))
    with pytest.raises(_ov.PyVariableNotExistingError):
        ghost.name


# ---- string forms ----

def test_unbounded_string_form():
    first = PyUnbounded._from_capsule("builtins.capsule.unbounded")
    second = PyUnbounded._from_capsule(capsule="builtins.capsule.unbounded")
    assert type(first) is PyUnbounded and first is not second
    assert first._to_capsule() == "builtins.capsule.unbounded"
    assert PyBounds(lower=first, upper=1).lower is PyUnbounded
    with pytest.raises(TypeError):
        PyUnbounded._to_capsule(PyUnbounded)


@pytest.mark.parametrize("cls, text, message", [
    (PyUnbounded, " builtins.capsule.unbounded", "unknown unbounded capsule:  builtins.capsule.unbounded"),
    (PyUnbounded, "builtins.capsule.Unbounded", "unknown unbounded capsule: builtins.capsule.Unbounded"),
    (PySense, "builtins.capsule.vtype.binary", "unknown sense capsule: builtins.capsule.vtype.binary"),
    (PyComparator, "builtins.capsule.comparator", "unknown comparator capsule: builtins.capsule.comparator"),
])
def test_unknown_texts(cls, text, message):
    with pytest.raises(_ov.PyOrvoModelError) as err:
        cls._from_capsule(text)
    assert str(err.value) == f"internal OrvoModel error: '{message}'"


# ---- the name table's checks ----

@pytest.mark.parametrize("base, message", [
    (b"builtins.capsule.\xff", "capsule base names are valid UTF-8"),
    (b"builtins.capsule.\x00x", "capsule names never contain an interior NUL byte"),
])
def test_name_table_faults(base, message, capfd):
    # The test extension's own copy of the module raises its own exceptions.
    with pytest.raises(_ov_testing.make_ov_module().PyInternalPanicError) as err:
        _ov_testing.capsule_name(base)
    assert str(err.value).startswith("internal panic: " + message)


def test_name_table_formats_any_base():
    assert _ov_testing.capsule_name(b"builtins.capsule.Other") == "orvomodel.abi2.builtins.capsule.Other"
