import re

import pytest

from _ov import (PyConstraint, PyDifferentEnvsError, PyEnvironment, PyExpression, PyIllegalConstraintNameError,
                 PyOrvoModelError, PyVariable, PyVtype)

B = PyVtype.Binary


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def xy(env):
    return PyVariable("x", B, env=env), PyVariable("y", B, env=env)


def test_comparisons_state_constraints(env, xy):
    x, y = xy
    e = x + 3
    cases = [(e <= 5, "x <= 2"), (e == 5, "x == 2"), (e >= 5, "x >= 2"), (3 <= e, "x >= 0"),
             (x + 1 <= y + 4, "x - y <= 3"), (e == e, "0 == 0"), (5 >= e, "x <= 2")]
    for c, text in cases:
        assert isinstance(c, PyConstraint) and str(c) == text
    assert (e != 3) is False and (e != None) is True and (e == None) is False  # noqa: E711
    assert (e == (2, "named")).name == "named"
    assert e in [x + y]


@pytest.mark.parametrize("other", [(1, 2), [1, 2], (1, "a", 3), "a", None])
def test_comparison_declines(env, other):
    e = PyExpression(env=env)
    with pytest.raises(TypeError):
        e <= other
    assert (e == other) is False


def test_generated_names_are_consecutive_and_failures_take_none(env, xy):
    x, _ = xy
    z = PyVariable("z", B, env=PyEnvironment())
    first = (x + 0 <= 1).name
    with pytest.raises(PyDifferentEnvsError):
        x + 0 <= z
    with pytest.raises(PyIllegalConstraintNameError):
        x + 0 <= (1, "")
    second = (x + 0 <= 1).name
    assert re.fullmatch(r"c\d+", first) and int(second[1:]) == int(first[1:]) + 1


def test_constraint_constructor_helpers_reduce(env, xy):
    x, y = xy
    c = x + 1 == (2, "s")
    assert (str(c.lhs), c.rhs, c.name) == ("x", 1.0, "s")
    lhs = c.lhs
    lhs += y
    assert str(c.lhs) == "x"
    with pytest.raises(PyOrvoModelError, match=r"^cannot use '__eq__' on two PyVariables directly\. Use '\.is_equal'$"):
        x == y


def test_is_equal_and_equal_contents(env, xy):
    x, y = xy
    assert (x + y).is_equal(y + x)
    assert not (x + 1).is_equal(x + 2)
    e = x + y
    assert e.is_equal(e) and e.equal_contents(e)
    (copy,) = PyExpression.deep_clone_many([e])
    assert not e.is_equal(copy) and e.equal_contents(copy)
    with pytest.raises(TypeError) as err:
        e.is_equal(5)
    assert (str(err.value), err.value.__notes__) == ("Expected (Py)Expression", ["while processing 'other'"])


def test_text(env, xy):
    x, y = xy
    assert str(PyExpression(env=env)) == "0"
    assert str(3 * x * y - x - 1) == "3 x y - x - 1"
    assert repr(x + 1).startswith("<builtins.PyExpression object at ")
