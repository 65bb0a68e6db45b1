import math

import pytest

from _ov import PyBounds, PyEnvironment, PyOrvoModelError, PyUnbounded, PyVariable, PyVtype

U = PyUnbounded


def side(value):
    """Exact form of a side: the marker and None by identity, floats with their sign."""
    return value if value is None or value is U else (type(value), repr(value))


class Floaty:
    def __float__(self):
        return 2.5


class Indexy:
    def __index__(self):
        return 7


class Holder:
    def __init__(self, b):
        self._b = b


@pytest.mark.parametrize("args, lower, upper, text, rep", [
    ((), None, None, "Bounds(lower=None, upper=None)", "LazyBounds(lower=None, upper=None)"),
    ((0, 1), 0.0, 1.0, "Bounds(lower=0, upper=1)", "LazyBounds(lower=0, upper=1)"),
    ((None, U), None, U, "Bounds(lower=None, upper=Unbounded)", "LazyBounds(lower=None, upper=Unbounded)"),
    ((-0.0, 2.5), -0.0, 2.5, "Bounds(lower=-0, upper=2.5)", "LazyBounds(lower=-0, upper=2.5)"),
    ((True, Floaty()), 1.0, 2.5, "Bounds(lower=1, upper=2.5)", "LazyBounds(lower=1, upper=2.5)"),
    ((Indexy(), -1), 7.0, -1.0, "Bounds(lower=7, upper=-1)", "LazyBounds(lower=7, upper=-1)"),
    ((float("-inf"), float("inf")), -math.inf, math.inf, "Bounds(lower=-inf, upper=inf)",
     "LazyBounds(lower=-inf, upper=inf)"),
    ((1e300,), 1e300, None, "Bounds(lower=1" + "0" * 300 + ", upper=None)",
     "LazyBounds(lower=1" + "0" * 300 + ", upper=None)"),
    ((5e-324, 0.1), 5e-324, 0.1, "Bounds(lower=0." + "0" * 323 + "5, upper=0.1)",
     "LazyBounds(lower=0." + "0" * 323 + "5, upper=0.1)"),
])
def test_caller_bounds(args, lower, upper, text, rep):
    b = PyBounds(*args)
    assert (side(b.lower), side(b.upper)) == (side(lower), side(upper))
    assert (str(b), repr(b)) == (text, rep)


def test_keywords_and_nan():
    assert PyBounds(upper=U).upper is U and PyBounds(upper=U).lower is None
    assert str(PyBounds(lower=float("nan"))) == "Bounds(lower=NaN, upper=None)"


@pytest.mark.parametrize("kwargs, param", [
    ({"lower": "a"}, "lower"),
    ({"upper": [1]}, "upper"),
    ({"lower": "a", "upper": []}, "lower"),
    ({"lower": object()}, "lower"),
    ({"upper": type("Sub", (U,), {})}, "upper"),  # a subclass object is not the marker
])
def test_refused_sides(kwargs, param):
    with pytest.raises(PyOrvoModelError) as info:
        PyBounds(**kwargs)
    assert str(info.value) == "Expected float, None, or 'Unbounded'"
    assert info.value.__notes__ == [f"while processing '{param}'"]


def test_float_conversion_error_is_discarded():
    class Bad:
        def __float__(self):
            raise ValueError("hidden")

    with pytest.raises(PyOrvoModelError) as info:
        PyBounds(Bad())
    assert info.value.__context__ is None


@pytest.mark.parametrize("make, text", [
    (PyBounds.binary, "Bounds(lower=0, upper=1)"),
    (PyBounds.spin, "Bounds(lower=-1, upper=1)"),
    (PyBounds.integer, "Bounds(lower=0, upper=Unbounded)"),
    (PyBounds.real, "Bounds(lower=0, upper=Unbounded)"),
])
def test_resolved_bounds(make, text):
    b = make()
    assert str(b) == repr(b) == text
    assert type(b.lower) is float
    assert make() is not make()


def test_resolved_zero_prints_without_sign():
    e = PyEnvironment()
    b = PyVariable("r", PyVtype.Real, lower=-0.0, env=e).bounds
    assert str(b) == repr(b) == "Bounds(lower=0, upper=Unbounded)"
    assert (side(b.lower), b.upper) == (side(-0.0), U)


@pytest.mark.parametrize("a, b, equal", [
    (PyBounds.binary(), PyBounds(0.0, 1.0), True),
    (PyBounds.real(), PyBounds(0, U), True),
    (PyBounds.integer(), PyBounds.real(), True),
    (PyBounds(), PyBounds(None, None), True),
    (PyBounds(0.0, 1.0), PyBounds(-0.0, 1.0), True),
    (PyBounds(0.0), PyBounds(0.0, U), False),
    (PyBounds(None, U), PyBounds(U, U), False),
    (PyBounds(float("nan")), PyBounds(float("nan")), False),
    (PyBounds.spin(), PyBounds.binary(), False),
    (PyBounds.binary(), 5, False),
    (PyBounds.binary(), Holder(PyBounds(0, 1)), True),
    (PyBounds.binary(), Holder(Holder(PyBounds(0, 1))), False),
])
def test_equality(a, b, equal):
    assert (a == b) is equal and (a != b) is (not equal)
    assert (b == a) is equal


def test_nan_bounds_differ_from_themselves():
    b = PyBounds(float("nan"))
    assert b != b


@pytest.mark.parametrize("operation", [
    lambda: PyBounds.binary() < PyBounds.spin(),
    lambda: PyBounds() >= PyBounds(),
    lambda: hash(PyBounds()),
    lambda: PyBounds(1, 2, 3),
    lambda: type("Sub", (PyBounds,), {}),
])
def test_refused_operations(operation):
    with pytest.raises(TypeError):
        operation()


def test_unbounded_marker():
    with pytest.raises(PyOrvoModelError) as info:
        PyUnbounded()
    assert str(info.value) == "Unbounded cannot be instantiated directly. Use the `Unbounded` type."
    with pytest.raises(TypeError):
        PyUnbounded(1)
    sub = type("Sub", (PyUnbounded,), {})
    with pytest.raises(PyOrvoModelError):
        sub()


def test_class_facts():
    assert PyBounds.__text_signature__ == "(lower=..., upper=...)"
    assert PyBounds.__doc__ == "Python-visible bounds wrapper used across the binding layer."
    assert PyUnbounded.__text_signature__ == "()"
    assert PyBounds.binary.__text_signature__ == "()"
    assert (PyBounds.__module__, PyUnbounded.__qualname__) == ("builtins", "PyUnbounded")
