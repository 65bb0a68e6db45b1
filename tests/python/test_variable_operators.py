import pytest

from _ov import (PyConstraint, PyDifferentEnvsError, PyEnvironment, PyExpression, PyOrvoModelError,
                 PyUnsupportedOperationError, PyVariable, PyVtype)

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def xy(env):
    return PyVariable("x", B, env=env), PyVariable("y", R, env=env)


@pytest.mark.parametrize("build, text", [
    (lambda x, y: x + 2, "x + 2"), (lambda x, y: 2 + x, "x + 2"), (lambda x, y: x - 2, "x - 2"),
    (lambda x, y: 2 - x, "-x + 2"), (lambda x, y: x + x, "2 x"), (lambda x, y: x - x, "0"),
    (lambda x, y: x + y, "x + y"), (lambda x, y: x - y, "x - y"), (lambda x, y: x * y, "x y"),
    (lambda x, y: x * 0, "0"), (lambda x, y: 3 * x, "3 x"), (lambda x, y: True * x, "x"),
    (lambda x, y: x * x, "x"), (lambda x, y: x * ~x, "0"), (lambda x, y: -x, "-x"),
    (lambda x, y: x ** 0, "1"), (lambda x, y: x ** 1, "x"), (lambda x, y: x ** 5, "x"),
    (lambda x, y: x ** 10 ** 18, "x"), (lambda x, y: y ** 3, "y^3"),
    (lambda x, y: x - (y + 1), "x - y - 1"), (lambda x, y: (y + 1) - x, "-x + y + 1"),
    (lambda x, y: x * (y + 1), "x y + x"),
])
def test_arithmetic(xy, build, text):
    x, y = xy
    made = build(x, y)
    assert isinstance(made, PyExpression) and str(made) == text


def test_comparisons(xy):
    x, y = xy
    for c, text in [(x <= 3, "x <= 3"), (3 >= x, "x <= 3"), (x == 2.5, "x == 2.5"), (x >= y, "x - y >= 0"),
                    (x == y + 1, "x - y == 1")]:
        assert isinstance(c, PyConstraint) and str(c) == text
    assert (x <= (y, "c1")).name == "c1"
    assert (x != 2.5) is False and (x == "s") is False and (x != "s") is True
    message = r"^cannot use '__eq__' on two PyVariables directly\. Use '\.is_equal'$"
    for build in (lambda: x == y, lambda: x == (y, "c1"), lambda: x != y, lambda: x == x):
        with pytest.raises(PyOrvoModelError, match=message):
            build()
    for build in (lambda: x < 3, lambda: x > 3, lambda: x <= (1, 2), lambda: x <= (y, "c1", 3)):
        with pytest.raises(TypeError):
            build()


def test_power_errors(xy):
    x, _ = xy
    with pytest.raises(ValueError, match="^Expected a non-negative number, received: -1$"):
        x ** -1
    for modulo in (5, 0):
        with pytest.raises(PyOrvoModelError, match=r"^the 'modulo' parameter is not supported\.$"):
            pow(x, 2, modulo)
    for build in (lambda: x ** 2.0, lambda: pow(x, 2, 1.5), lambda: 2 ** x):
        with pytest.raises(TypeError):
            build()


def test_different_environments(xy):
    x, _ = xy
    z = PyVariable("z", B, env=PyEnvironment())
    for build in (lambda: x + z, lambda: x - z, lambda: x * z, lambda: x <= z):
        with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
            build()


def test_inversion(env):
    x = PyVariable("x", B, env=env)
    twin = ~x
    assert (twin.name, twin.vtype, twin.id, env.num_variables) == ("~x", PyVtype.InvertedBinary, 1, 2)
    assert (~x).id == 1 and x.inv().id == 1 and (~twin).id == 0 and env.num_variables == 2
    assert (~x).is_equal(~x) and (~x) is not (~x)
    for vtype in (S, I, R):
        v = PyVariable(f"v{vtype}", vtype, env=env)
        with pytest.raises(PyUnsupportedOperationError, match="^unsupported operation: not$"):
            ~v
    assert env.num_variables == 5


def test_augmented_assignment_rebinds(xy):
    x, _ = xy
    v = x
    v += 1
    assert isinstance(v, PyExpression) and str(x) == "x: Binary"
