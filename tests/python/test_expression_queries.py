import pytest

from _ov import PyDifferentEnvsError, PyEnvironment, PyExpression, PyVariable, PyVtype

from expression_blobs import expression

R, I, B = PyVtype.Real, PyVtype.Integer, PyVtype.Binary
NAN = float("nan")


class Holder:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def xyz(env):
    return PyVariable("x", R, env=env), PyVariable("y", I, env=env), PyVariable("z", R, env=env)


def names(variables):
    return [v.name for v in variables]


def described(e):
    return {
        "offset": e.get_offset(),
        "num_variables": e.num_variables,
        "variables": names(e.variables()),
        "degree": e.degree(),
        "is_constant": e.is_constant(),
        "has_quadratic": e.has_quadratic(),
        "has_higher_order": e.has_higher_order(),
        "linear": [(v.name, c) for v, c in e.linear_items()],
        "quadratic": [(u.name, v.name, c) for u, v, c in e.quadratic_items()],
        "higher_order": [(names(vs), c) for vs, c in e.higher_order_items()],
    }


# Terms are keyed by variable names; zero coefficients are stored as given.
@pytest.mark.parametrize("terms, expected", [
    ({}, dict(offset=0.0, num_variables=0, variables=[], degree=0, is_constant=True, has_quadratic=False,
              has_higher_order=False, linear=[], quadratic=[], higher_order=[])),
    ({(): -2.5}, dict(offset=-2.5, num_variables=0, variables=[], degree=0, is_constant=True,
                      has_quadratic=False, has_higher_order=False, linear=[], quadratic=[], higher_order=[])),
    ({"z": 1.0, "x": 3.0, (): 1.0},
     dict(offset=1.0, num_variables=2, variables=["x", "z"], degree=1, is_constant=False, has_quadratic=False,
          has_higher_order=False, linear=[("x", 3.0), ("z", 1.0)], quadratic=[], higher_order=[])),
    # Rows and columns ascend whatever the order given; the row's variables come first.
    ({"z": 2.0, ("z", "y"): 4.0, ("y", "x"): 2.0, ("y", "y"): 5.0},
     dict(offset=0.0, num_variables=3, variables=["z", "x", "y"], degree=2, is_constant=False,
          has_quadratic=True, has_higher_order=False, linear=[("z", 2.0)],
          quadratic=[("x", "y", 2.0), ("y", "y", 5.0), ("y", "z", 4.0)], higher_order=[])),
    # A higher-order term decides the degree alone; its variables come in stored order.
    ({("z", "x", "x"): 7.0, ("x", "y"): 1.0},
     dict(offset=0.0, num_variables=3, variables=["x", "y", "z"], degree=3, is_constant=False,
          has_quadratic=True, has_higher_order=True, linear=[], quadratic=[("x", "y", 1.0)],
          higher_order=[(["x", "x", "z"], 7.0)])),
    # Stored zeros are absent everywhere.
    ({"x": 0.0, ("x", "y"): -0.0, ("x", "y", "z"): 0.0},
     dict(offset=0.0, num_variables=0, variables=[], degree=0, is_constant=True, has_quadratic=False,
          has_higher_order=False, linear=[], quadratic=[], higher_order=[])),
])
def test_description(env, xyz, terms, expected):
    by_name = {v.name: v for v in xyz}
    keyed = {tuple(by_name[n] for n in ((k,) if isinstance(k, str) else k)): c for k, c in terms.items()}
    assert described(expression(env, keyed)) == expected


def test_nan_is_present(env, xyz):
    x, y, z = xyz
    e = expression(env, {(): NAN, (x, y, z): NAN})
    d = described(e)
    assert d["degree"] == 3 and d["num_variables"] == 3 and d["has_higher_order"]
    assert e.get_offset() != e.get_offset()


def test_lookups(env, xyz):
    x, y, z = xyz
    e = expression(env, {(x,): 3.0, (x, y): 2.0, (y, y): 5.0, (x, x, y): 6.0, (x, y, z): 4.0})
    assert e.get_linear(x) == 3.0 and e.get_linear(var=y) == 0.0
    assert e.get_quadratic(x, y) == e.get_quadratic(u=y, v=x) == 2.0
    assert e.get_quadratic(y, y) == 5.0 and e.get_quadratic(x, x) == 0.0
    assert e.get_higher_order([z, y, x]) == e.get_higher_order((x, y, z)) == 4.0
    assert e.get_higher_order([x, y, x]) == 6.0
    assert e.get_higher_order([x, y]) == 0.0 and e.get_higher_order(vars=[]) == 0.0
    # The `_v` attribute stands for the variable.
    assert e.get_linear(Holder(_v=x)) == 3.0


def test_lookups_without_parts(env, xyz):
    x, y, _ = xyz
    e = expression(env, {(): 1.0})
    assert (e.get_linear(x), e.get_quadratic(x, y), e.get_higher_order([x, y, x])) == (0.0, 0.0, 0.0)


@pytest.mark.parametrize("call", [
    lambda e, v: e.get_linear(v),
    lambda e, v: e.get_quadratic(v, v),
    lambda e, v: e.get_higher_order([v]),
])
def test_variable_of_another_environment(env, xyz, call):
    e = expression(env, {(xyz[0],): 3.0})
    stranger = PyVariable("x", R, env=PyEnvironment())
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        call(e, stranger)


@pytest.mark.parametrize("call, param, exc, text", [
    (lambda e: e.get_linear(1), "var", TypeError, "Expected (Py)Variable"),
    (lambda e: e.get_quadratic(e.variables()[0], "x"), "v", TypeError, "Expected (Py)Variable"),
    (lambda e: e.get_higher_order("xy"), "vars", TypeError, "a str cannot be extracted into a list"),
    (lambda e: e.get_higher_order({1}), "vars", TypeError, "'set' object is not an instance of 'Sequence'"),
    (lambda e: e.get_higher_order(None), "vars", TypeError, "'None' is not an instance of 'Sequence'"),
    (lambda e: e.get_higher_order([e.variables()[0], 2]), "vars", TypeError, "Expected (Py)Variable"),
])
def test_argument_errors(env, xyz, call, param, exc, text):
    e = expression(env, {(xyz[0],): 3.0})
    with pytest.raises(exc) as info:
        call(e)
    assert str(info.value) == text
    assert info.value.__notes__ == [f"while processing '{param}'"]


def test_binding_errors(env):
    e = expression(env, {})
    with pytest.raises(TypeError):
        e.get_linear()
    with pytest.raises(TypeError):
        e.degree(1)


def test_results_are_snapshots_of_new_objects(env, xyz):
    x = xyz[0]
    e = expression(env, {(x,): 3.0})
    (v, c), = e.linear_items()
    assert v is not x and v.is_equal(x) and c == 3.0
    assert e.environment is not e.environment
    assert e.environment.id == env.id


def test_signatures():
    assert [getattr(PyExpression, n).__text_signature__ for n in (
        "get_offset", "get_linear", "get_quadratic", "get_higher_order", "items", "variables", "degree",
        "linear_items", "quadratic_items", "higher_order_items", "is_constant", "has_quadratic",
        "has_higher_order")] == [
        "($self)", "($self, var)", "($self, u, v)", "($self, vars)", "($self)", "($self)", "($self)",
        "($self)", "($self)", "($self)", "($self)", "($self)", "($self)"]


def test_cancelled_and_reduced_terms(env, xyz):
    x, y, _ = xyz
    cancelled = x - x
    assert cancelled.get_linear(x) == 0.0 and cancelled.variables() == [] and cancelled.is_constant()
    b = PyVariable("b", B, env=env)
    square = b * b
    assert square.get_quadratic(b, b) == 0.0 and square.get_linear(b) == 1.0
    assert (b * b * y).get_higher_order([b, b, y]) == 0.0 and (b * b * y).get_quadratic(b, y) == 1.0


def test_inverted_binaries_are_not_counted(env):
    b = PyVariable("b", B, env=env)
    alone = 1.0 * ~b
    assert len(alone.linear_items()) == 1 and alone.variables() == [] and alone.num_variables == 0
    both = ~b + b
    assert names(both.variables()) == ["b"] and both.num_variables == 1
