import math
import re

import pytest

from _ov import (PyComparator, PyConstraint, PyConstraintCollection, PyDifferentEnvsError, PyEnvironment,
                 PyIllegalConstraintNameError, PyModel, PyOrvoModelError, PySense, PyVariable, PyVtype)

B = PyVtype.Binary
Eq, Le, Ge = PyComparator.Eq, PyComparator.Le, PyComparator.Ge


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def xy(env):
    return PyVariable("x", B, env=env), PyVariable("y", B, env=env)


class Holder:
    def __init__(self, c):
        self._c = c


def test_constructor_reduces_operands(xy):
    x, y = xy
    cases = [((x, 3, Le), "x <= 3", 3.0, Le), ((x + 2, y, Eq), "x - y == -2", -2.0, Eq),
             ((4, 2 * x, Ge), "-2 x >= -4", -4.0, Ge), ((x, y, Le), "x - y <= 0", 0.0, Le)]
    for args, text, rhs, cmp in cases:
        c = PyConstraint(*args)
        assert (str(c), repr(c), c.rhs, c.comparator) == (text, text, rhs, cmp)
        assert c.comparator is cmp and re.fullmatch(r"c\d+", c.name)
    assert PyConstraint(x, 1, Le, name="budget").name == "budget"
    assert type(PyConstraint(lhs=x, rhs=1, cmp=Le)) is PyConstraint

    class Sub(PyConstraint):
        pass

    assert type(Sub(x, 1, Le)) is Sub and Sub(x, 1, Le, "s") == PyConstraint(x, 1, Le, "s")


# The constructor moves the whole constant to the right, an infinite or NaN
# one too: the left side keeps none, before and after a round trip through
# the encoding of a collection and of a model.
@pytest.mark.parametrize("k", [float("inf"), float("-inf"), float("nan")], ids=repr)
def test_a_non_finite_constant_moves_right_whole(env, xy, k):
    x, y = xy
    made = {
        "a": (PyConstraint(x + k, 1.0, Le), "x", 1 - k),
        "b": (x + k <= 1, "x", 1 - k),
        "c": (1 == x + k, "x", 1 - k),
        "d": (PyConstraint(3, -x - k, Ge), "x", -3 - k),
        "e": (x + k >= y, "x - y", -k),
        "f": (PyConstraint(y, x + k, Le), "-x + y", k),
    }
    coll = PyConstraintCollection()
    m = PyModel("m", PySense.Min, env)
    for name, (c, _, _) in made.items():
        coll.add_constraint(c, name)
        m.add_constraint(c, name)
    for got in (coll, PyConstraintCollection.decode(coll.encode(), env), PyModel.decode(m.encode()).constraints):
        for name, c in got:
            _, lhs, rhs = made[name]
            assert (str(c.lhs), c.lhs.get_offset(), math.copysign(1, c.lhs.get_offset())) == (lhs, 0, 1), name
            assert c.rhs == rhs or math.isnan(c.rhs) and math.isnan(rhs), name


def test_constructor_core_errors(xy):
    x, _ = xy
    z = PyVariable("z", B, env=PyEnvironment())
    cases = [((1, 2, Eq), PyOrvoModelError, "cannot create a constraint from two numerical values."),
             ((x, 1, Eq, "2bad"), PyIllegalConstraintNameError,
              "constraint name invalid: constraint names must start with an alphabetical character, is 2"),
             ((x, z, Le), PyDifferentEnvsError, "different environments encountered")]
    for args, exc, message in cases:
        with pytest.raises(exc, match="^" + re.escape(message) + "$"):
            PyConstraint(*args)


@pytest.mark.parametrize("args, param", [
    (("a", 1, Le), "lhs"), ((None, [], Le), "rhs"), ((None, 1, 1), "cmp"), ((None, 1, Le, 5), "name"),
])
def test_constructor_argument_errors(xy, args, param):
    x, _ = xy
    with pytest.raises(TypeError) as err:
        PyConstraint(*[x if a is None else a for a in args])
    assert err.value.__notes__ == [f"while processing '{param}'"]


def test_constructor_binding_errors(xy):
    x, _ = xy
    with pytest.raises(TypeError, match=r"^PyConstraint.__new__\(\) missing 1 required positional argument: 'cmp'$"):
        PyConstraint(x, 3)


def test_properties_are_copies_and_read_only(xy):
    x, y = xy
    c = x + y <= 1
    e = c.lhs
    e += x
    assert str(c.lhs) == "x + y" and c.lhs is not c.lhs
    for attr in ("lhs", "rhs", "comparator"):
        with pytest.raises(AttributeError):
            setattr(c, attr, 1)


def test_name_setter(xy):
    x, _ = xy
    c = x <= 1
    c.name = "budget"
    assert c.name == "budget"
    for bad, reason in [("", "constraint names cannot be empty strings"),
                        ("INFty", "constraint names cannot start with one of 'inf, nan', is INFty"),
                        ("nan1", "constraint names cannot start with one of 'inf, nan', is nan1")]:
        with pytest.raises(PyIllegalConstraintNameError, match="^" + re.escape("constraint name invalid: " + reason) + "$"):
            c.name = bad
        assert c.name == "budget"
    with pytest.raises(TypeError) as err:
        c.name = 5
    assert err.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del c.name


def test_equality(env, xy):
    x, y = xy
    a, b = PyConstraint(x, 1, Le, "n"), PyConstraint(x, 1, Le, "n")
    assert a == b and not (a != b)
    assert (x <= 1) != (x <= 1)  # generated names differ
    cases = [PyConstraint(x, 2, Le, "n"), PyConstraint(x, 1, Ge, "n"), PyConstraint(y, 1, Le, "n"),
             PyConstraint(x, 1, Le, "m")]
    assert all(a != c for c in cases)
    assert a == Holder(b) and a != 3 and (a == None) is False  # noqa: E711
    nan = PyConstraint(x, float("nan"), Le, "n")
    assert nan != nan and not (nan == nan)
    with pytest.raises(TypeError):
        a < a
    with pytest.raises(TypeError):
        hash(a)
    assert bool(a)


def test_equal_contents(env, xy):
    x, _ = xy
    other = PyEnvironment()
    x2 = PyVariable("x", B, env=other)
    a = PyConstraint(2 * x, 1, Le, "a")
    assert a.equal_contents(PyConstraint(2 * x, 1, Le, "b"))
    assert a.equal_contents(PyConstraint(2 * x2, 1, Le, "c"))
    assert a.equal_contents(Holder(a))
    assert not a.equal_contents(PyConstraint(2 * x, 1, Ge, "a"))
    assert not a.equal_contents(PyConstraint(3 * x, 1, Le, "a"))
    with pytest.raises(TypeError) as err:
        a.equal_contents(3)
    assert (str(err.value), err.value.__notes__) == ("Expected (Py)Constraint", ["while processing 'other'"])


def test_comparator_enum():
    assert Le == 1 and 1 == Le and Le == True and Eq != 2 and Le != Ge  # noqa: E712
    assert (Eq == 0.0) is False and (Eq == None) is False  # noqa: E711
    for bad in (lambda: Le < Ge, lambda: Le < 2, lambda: PyComparator(), lambda: hash(Eq),
                lambda: [10, 20, 30][Le]):
        with pytest.raises(TypeError):
            bad()
