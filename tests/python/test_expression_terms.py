import pytest

from _ov import PyConstant, PyEnvironment, PyExpressionIterator, PyHigherOrder, PyLinear, PyQuadratic, PyVariable, PyVtype

from expression_blobs import expression

R = PyVtype.Real
NAN = float("nan")


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def xyz(env):
    return tuple(PyVariable(n, R, env=env) for n in "xyz")


def walked(e):
    return [(str(t), type(t).__name__, c) for t, c in e.items()]


def test_walk_order_constant_last(env, xyz):
    x, y, z = xyz
    e = expression(env, {(): 1.0, (x, y, z): 4.0, (y, x): 2.0, (z, z): 5.0, (x,): 3.0, (y,): 0.0})
    assert walked(e) == [
        ("Linear(x)", "PyLinear", 3.0),
        ("Quadratic(x, y)", "PyQuadratic", 2.0),
        ("Quadratic(z, z)", "PyQuadratic", 5.0),
        ("HigherOrder(x, y, z)", "PyHigherOrder", 4.0),
        ("Constant()", "PyConstant", 1.0),
    ]


@pytest.mark.parametrize("terms, expected", [
    ({}, []),
    ({(): 2.5}, [("Constant()", "PyConstant", 2.5)]),
    ({("x",): 0.0, ("x", "y"): -0.0}, []),
    ({("x", "x", "y"): 6.0}, [("HigherOrder(x, x, y)", "PyHigherOrder", 6.0)]),
])
def test_walks(env, xyz, terms, expected):
    by_name = {v.name: v for v in xyz}
    assert walked(expression(env, {tuple(by_name[n] for n in k): c for k, c in terms.items()})) == expected


def test_nan_term_is_yielded(env, xyz):
    (term, c), = expression(env, {(xyz[0],): NAN}).items()
    assert str(term) == "Linear(x)" and c != c


def test_iterator_ends_for_good(env, xyz):
    it = expression(env, {(xyz[0],): 1.0}).items()
    assert iter(it) is it and type(it) is PyExpressionIterator
    assert [c for _, c in it] == [1.0]
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)


def test_attributes_and_patterns(env, xyz):
    x, y, z = xyz
    e = expression(env, {(x,): 1.0, (y, x): 2.0, (z, x, y): 3.0, (): 4.0})
    terms = [t for t, _ in e.items()]
    lin, quad, ho, const = terms
    assert lin.var is not lin.var and lin.var.is_equal(x)
    assert (quad.var_a.name, quad.var_b.name) == ("x", "y")
    assert [v.name for v in ho.vars] == ["x", "y", "z"]
    assert (PyLinear.__match_args__, PyQuadratic.__match_args__, PyHigherOrder.__match_args__) == (
        ("var",), ("var_a", "var_b"), ("vars",))
    assert not hasattr(PyConstant, "__match_args__")
    seen = []
    for term in terms:
        match term:
            case PyLinear(v):
                seen.append(("lin", v.name))
            case PyQuadratic(a, b):
                seen.append(("quad", a.name, b.name))
            case PyHigherOrder(vs):
                seen.append(("ho", len(vs)))
            case PyConstant():
                seen.append("const")
    assert seen == [("lin", "x"), ("quad", "x", "y"), ("ho", 3), "const"]
    del e
    assert str(quad) == "Quadratic(x, y)"  # terms outlive their expression
    assert repr(lin).startswith("<builtins.PyLinear object")


@pytest.mark.parametrize("cls", [PyConstant, PyLinear, PyQuadratic, PyHigherOrder, PyExpressionIterator])
def test_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_term_classes_can_be_subclassed():
    class Mine(PyLinear):
        pass
    with pytest.raises(TypeError):
        class Other(PyExpressionIterator):
            pass


def test_iterator_is_a_snapshot(env, xyz):
    x, y, _ = xyz
    e = expression(env, {(x,): 1.0})
    it = e.items()
    e += y
    assert [str(t) for t, _ in it] == ["Linear(x)"]
    assert [str(t) for t, _ in e.items()] == ["Linear(x)", "Linear(y)"]
