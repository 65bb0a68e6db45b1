import os
import subprocess
import sys

import pytest

from _ov import (PyBounds, PyEnvironment, PyNoActiveEnvironmentFoundError, PyOrvoModelError, PyUnbounded,
                 PyUnsupportedOperationError, PyVariable, PyVariableCreationError, PyVariableExistsError,
                 PyVariableNamesError, PyVtype)

U = PyUnbounded
B, IB, S, I, R = PyVtype.Binary, PyVtype.InvertedBinary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


class Holder:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.mark.parametrize("args, kwargs, text, bounds", [
    (("x", B), {}, "x: Binary", "Bounds(lower=0, upper=1)"),
    (("x", B), {"lower": None, "upper": None}, "x: Binary", "Bounds(lower=0, upper=1)"),
    (("s", S), {}, "s: Spin", "Bounds(lower=-1, upper=1)"),
    (("n", I), {}, "n: Integer(lower=0)", "Bounds(lower=0, upper=Unbounded)"),
    (("n", I), {"upper": 10}, "n: Integer(lower=0, upper=10)", "Bounds(lower=0, upper=10)"),
    (("n", I), {"lower": -3.0, "upper": U}, "n: Integer(lower=-3)", "Bounds(lower=-3, upper=Unbounded)"),
    (("r", R), {"lower": U}, "r: Real", "Bounds(lower=Unbounded, upper=Unbounded)"),
    (("r", R), {"lower": U, "upper": 2.5}, "r: Real(upper=2.5)", "Bounds(lower=Unbounded, upper=2.5)"),
    (("r", R), {"lower": -0.0}, "r: Real(lower=0)", "Bounds(lower=0, upper=Unbounded)"),
    (("r", R), {"lower": 1e-7, "upper": 1e21}, "r: Real(lower=0.0000001, upper=1000000000000000000000)",
     "Bounds(lower=0.0000001, upper=1000000000000000000000)"),
    (("r", R, PyBounds(-1.5, 3)), {}, "r: Real(lower=-1.5, upper=3)", "Bounds(lower=-1.5, upper=3)"),
    (("r", R), {"bounds": PyBounds()}, "r: Real(lower=0)", "Bounds(lower=0, upper=Unbounded)"),
    (("r", R), {"bounds": PyBounds(), "lower": None}, "r: Real(lower=0)", "Bounds(lower=0, upper=Unbounded)"),
    (("r", R), {"bounds": PyBounds.spin()}, "r: Real(lower=-1, upper=1)", "Bounds(lower=-1, upper=1)"),
    (("r", R), {"bounds": Holder(_b=PyBounds(upper=4))}, "r: Real(lower=0, upper=4)", "Bounds(lower=0, upper=4)"),
    (("r", R), {"upper": float("inf")}, "r: Real(lower=0, upper=inf)", "Bounds(lower=0, upper=inf)"),
    (("a_b.c(1)", B), {}, "a_b.c(1): Binary", "Bounds(lower=0, upper=1)"),
])
def test_creation(env, args, kwargs, text, bounds):
    x = PyVariable(*args, env=env, **kwargs)
    assert (str(x), str(x.bounds), x.vtype, x.name) == (text, bounds, args[1], args[0])
    assert x.id == 0 and env.num_variables == 1


def test_positional_parameters(env):
    x = PyVariable("r", R, None, env, 1, 2)
    assert str(x) == "r: Real(lower=1, upper=2)" and x.environment == env


INVERTED = ("unsupported operation: cannot create an inverted binary variable directly. "
            "Use the '.inv` method or the '~' operator.")
CONFLICT = "`bounds` cannot be combined with `lower` or `upper`; pass either `bounds=` or `lower=`/`upper=`"
NAME_START = "must start with an alphabetic character."


@pytest.mark.parametrize("args, kwargs, exc_type, message, note", [
    (("z", IB), {"bounds": PyBounds(), "lower": 1}, PyUnsupportedOperationError, INVERTED, None),
    (("z", IB), {"env": None}, PyUnsupportedOperationError, INVERTED, None),
    (("z", R), {"bounds": PyBounds(), "lower": 1}, TypeError, CONFLICT, None),
    (("z", R), {"bounds": PyBounds(), "upper": U}, TypeError, CONFLICT, None),
    (("b", B), {"bounds": PyBounds.binary()}, PyVariableCreationError,
     "invalid bounds: cannot set bounds for vtype Binary", None),
    (("b", B), {"bounds": PyBounds()}, PyVariableCreationError, "invalid bounds: cannot set bounds for vtype Binary",
     None),
    (("s", S), {"lower": -1}, PyVariableCreationError, "invalid bounds: cannot set bounds for vtype Spin", None),
    (("i", I), {"lower": 0.5}, PyVariableCreationError,
     "invalid bounds: Invalid lower bound for integer variable.", None),
    (("i", I), {"lower": 0.5, "upper": 1.5}, PyVariableCreationError,
     "invalid bounds: Invalid lower and upper bound for integer variable.", None),
    (("i", I), {"upper": float("inf")}, PyVariableCreationError,
     "invalid bounds: Invalid upper bound for integer variable.", None),
    (("i", I), {"bounds": PyBounds(float("nan"))}, PyVariableCreationError,
     "invalid bounds: Invalid lower bound for integer variable.", None),
    (("r", R), {"upper": float("nan")}, PyVariableCreationError, "invalid bounds: Invalid upper bound: NaN.",
     None),
    (("r", R), {"bounds": PyBounds(float("nan"), float("nan"))}, PyVariableCreationError,
     "invalid bounds: Invalid lower and upper bound: NaN.", None),
    (("", B), {}, PyVariableNamesError, f"variable name '' invalid: {NAME_START}", None),
    (("1x", B), {}, PyVariableNamesError, f"variable name '1x' invalid: {NAME_START}", None),
    ((1, B), {}, TypeError, "'int' object is not an instance of 'str'", "name"),
    (("x", 1), {}, TypeError, "'int' object is not an instance of 'PyVtype'", "vtype"),
    (("x", B), {"bounds": 3}, TypeError, "Expected (Py)Bounds", "bounds"),
    (("x", B), {"bounds": Holder(_b=Holder(_b=PyBounds()))}, TypeError, "Expected (Py)Bounds", "bounds"),
    (("x", B), {"env": 3}, TypeError, "Expected (Py)Environment", "env"),
    (("x", R), {"lower": "a"}, PyOrvoModelError, "Expected float, None, or 'Unbounded'", "lower"),
    (("x", R), {"upper": [1]}, PyOrvoModelError, "Expected float, None, or 'Unbounded'", "upper"),
    # conversion precedes every check, and runs in parameter order
    ((1, IB), {"bounds": 3}, TypeError, "'int' object is not an instance of 'str'", "name"),
    (("z", IB), {"lower": "a"}, PyOrvoModelError, "Expected float, None, or 'Unbounded'", "lower"),
    (("x", 1), {"env": 3}, TypeError, "'int' object is not an instance of 'PyVtype'", "vtype"),
    (("x",), {}, TypeError, "PyVariable.__new__() missing 1 required positional argument: 'vtype'", None),
    (("x", B), {"lowr": 1}, TypeError, "PyVariable.__new__() got an unexpected keyword argument 'lowr'", None),
])
def test_creation_errors(env, args, kwargs, exc_type, message, note):
    kwargs = {"env": env, **kwargs}
    with pytest.raises(exc_type) as info:
        PyVariable(*args, **kwargs)
    assert type(info.value) is exc_type and str(info.value) == message
    assert getattr(info.value, "__notes__", None) == ([f"while processing '{note}'"] if note else None)
    assert env.num_variables == 0


def test_inverted_binary_refusal_needs_no_environment():
    with pytest.raises(PyUnsupportedOperationError):
        PyVariable("z", IB, bounds=PyBounds(), lower=1)
    with pytest.raises(PyNoActiveEnvironmentFoundError):
        PyVariable("z", R, bounds=PyBounds())


def test_taken_name_leaves_the_first_variable(env):
    x = PyVariable("x", R, upper=1, env=env)
    with pytest.raises(PyVariableExistsError) as info:
        PyVariable("x", B, env=env)
    assert str(info.value) == "variable exists: x"
    assert (env.num_variables, str(x), PyVariable("y", B, env=env).id) == (1, "x: Real(lower=0, upper=1)", 1)


def test_getters(env):
    x = PyVariable("x", B, env=env)
    y = PyVariable("y", S, env=env)
    assert (x.id, y.id) == (0, 1)
    assert x.bounds is not x.bounds and x.bounds == x.bounds
    assert x.vtype is x.vtype is PyVtype.Binary
    assert x.environment is not x.environment and x.environment == env
    for attribute in ("id", "name", "bounds", "vtype", "environment"):
        with pytest.raises(AttributeError):
            setattr(x, attribute, 1)


def test_repr(env):
    PyVariable("x", B, env=env)
    q = PyVariable('say"hi"', R, env=env)
    assert repr(env.get_variable("x")) == f'Variable(name="x", vtype=Binary, id=0, env={env.id})'
    assert repr(q) == f'Variable(name="say"hi"", vtype=Real, id=1, env={env.id})'


NAMES = ["x", "x1", "a_b.c", "say\"hi\"", "z" * 100]


def test_hash_matches_the_interpreters_bytes_hash():
    # CPython hashes bytes with SipHash-1-3 and zero keys under PYTHONHASHSEED=0.
    code = f"import sys; print([hash(n.encode() + b'\\xff') for n in {NAMES!r}])"
    out = subprocess.run([sys.executable, "-c", code], env={**os.environ, "PYTHONHASHSEED": "0"},
                         capture_output=True, text=True, check=True).stdout
    e1, e2 = PyEnvironment(), PyEnvironment()
    expected = eval(out)
    assert [hash(PyVariable(n, B, env=e1)) for n in NAMES] == expected
    assert [hash(PyVariable(n, R, env=e2)) for n in NAMES] == expected
    assert expected[0] == 8312289520117458465


def test_handles_of_one_variable(env):
    PyVariable("x", B, env=env)
    a, b = env.get_variable("x"), env.get_variable("x")
    assert a is not b and hash(a) == hash(b) and a.is_equal(b) and a.is_equal(Holder(_v=b))
    assert {a: 1}[a] == 1


@pytest.mark.parametrize("other_spec, other_name, equal", [
    ([("x", B)], "x", True),
    ([("x", S)], "x", False),
    ([("y", B), ("x", B)], "x", False),
    ([("x", B), ("y", B)], "x", False),
])
def test_is_equal_across_environments(env, other_spec, other_name, equal):
    x = PyVariable("x", B, env=env)
    other = PyEnvironment()
    for name, vtype in other_spec:
        PyVariable(name, vtype, env=other)
    assert x.is_equal(other.get_variable(other_name)) is equal


def test_is_equal_compares_indices_then_contents(env):
    x, y = PyVariable("x", B, env=env), PyVariable("y", B, env=env)
    assert not x.is_equal(y) and x.is_equal(x)
    with pytest.raises(TypeError) as info:
        x.is_equal(3)
    assert str(info.value) == "Expected (Py)Variable" and info.value.__notes__ == ["while processing 'other'"]


def test_class_facts():
    assert PyVariable.__text_signature__ == "(name, vtype, bounds=None, env=None, lower=..., upper=...)"
    assert PyVariable.is_equal.__text_signature__ == "($self, other)" and PyVariable.is_equal.__doc__ is None
    assert PyVariable.name.__doc__ is None
    with pytest.raises(TypeError):
        type("Sub", (PyVariable,), {})


def test_deleted_variable_raises_everywhere():
    T = pytest.importorskip("_ov_testing")
    gone = T.deleted_variable()
    reads = [str, repr, hash] + [lambda v, a=a: getattr(v, a) for a in ("id", "name", "bounds", "vtype",
                                                                         "environment")]
    for read in reads:
        with pytest.raises(Exception) as info:
            read(gone)
        # the test extension carries its own copies of the exception classes
        assert type(info.value).__name__ == "PyVariableNotExistingError"
        assert str(info.value) == "variable does not exist: 0"
    assert gone.is_equal(gone)
