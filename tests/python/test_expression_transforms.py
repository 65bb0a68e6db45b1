import numpy as np
import pytest

from _ov import (PyComputationError, PyConstant, PyDifferentEnvsError, PyEnvironment, PyExpression, PyLinear,
                 PyVariable, PyVtype)

from expression_blobs import expression
from support import Holder

R, I, B, S = PyVtype.Real, PyVtype.Integer, PyVtype.Binary, PyVtype.Spin


@pytest.fixture
def xyz(env):
    return tuple(PyVariable(n, R, env=env) for n in "xyz")


def terms(e):
    """The stored non-zero terms by variable names, and the offset."""
    out = {(): e.get_offset()} if e.get_offset() else {}
    for t, c in e.items():
        if not isinstance(t, PyConstant):
            out[tuple(v.name for v in (t.vars if hasattr(t, "vars") else
                                       [t.var] if hasattr(t, "var") else [t.var_a, t.var_b]))] = c
    return out


@pytest.fixture
def sample(env, xyz):
    x, y, z = xyz
    return expression(env, {(x,): 3.0, (x, y): 2.0, (y, z): -1.0, (x, y, z): 4.0, (): 1.0})


# ---- filter ----

@pytest.mark.parametrize("cond, expected", [
    (lambda t, c: True, {("x",): 3.0, ("x", "y"): 2.0, ("y", "z"): -1.0, ("x", "y", "z"): 4.0, (): 1.0}),
    (lambda t, c: False, {}),
    (lambda t, c: isinstance(t, PyConstant), {(): 1.0}),
    (lambda t, c: np.bool_(c > 1.5), {("x",): 3.0, ("x", "y"): 2.0, ("x", "y", "z"): 4.0}),
])
def test_filter_keeps_what_cond_accepts(env, sample, cond, expected):
    before = terms(sample)
    kept = sample.filter(cond)
    assert terms(kept) == expected
    assert kept.environment.id == env.id
    assert terms(sample) == before


def test_filter_calls_in_walk_order(sample):
    calls = []
    sample.filter(lambda t, c: calls.append((str(t), c)) or True)
    assert calls == [("Linear(x)", 3.0), ("Quadratic(x, y)", 2.0), ("Quadratic(y, z)", -1.0),
                     ("HigherOrder(x, y, z)", 4.0), ("Constant()", 1.0)]


def test_filter_never_offers_a_zero_offset(env, xyz):
    calls = []
    expression(env, {(xyz[0],): 1.0}).filter(lambda t, c: calls.append(type(t)) or True)
    assert calls == [PyLinear]


@pytest.mark.parametrize("answer", [1, 0, None, "yes"])
def test_filter_refuses_answers_that_are_not_bools(sample, answer):
    with pytest.raises(PyComputationError) as info:
        sample.filter(lambda t, c: answer)
    cause = info.value.__cause__
    assert type(cause) is TypeError
    assert str(info.value) == f"error during computation: TypeError: {cause}"


def test_filter_stops_at_the_first_exception(sample):
    calls = []

    def cond(t, c):
        calls.append(c)
        raise ValueError("boom")

    with pytest.raises(PyComputationError, match="^error during computation: ValueError: boom$") as info:
        sample.filter(cond)
    assert calls == [3.0] and isinstance(info.value.__cause__, ValueError)


def test_filter_reports_an_exception_without_text(sample):
    class Mute(Exception):
        def __str__(self):
            raise RuntimeError

    def cond(t, c):
        raise Mute

    with pytest.raises(PyComputationError) as info:
        sample.filter(cond)
    assert str(info.value).endswith("Mute: <exception str() failed>")


def test_filter_checks_cond_first(sample):
    with pytest.raises(TypeError, match="^The parameter 'cond' must be a callable$"):
        sample.filter(3)


def test_filter_cond_may_change_the_expression(env, xyz):
    x, y, _ = xyz
    e = expression(env, {(x,): 1.0})
    view = e

    def cond(t, c):
        other = view
        other += y  # the very object is borrowed: refused inside cond
        return True

    with pytest.raises(PyComputationError) as info:
        e.filter(cond)
    assert str(info.value.__cause__) == "Already borrowed"


# ---- neighborhood, derivative ----

def test_neighborhood(env, xyz):
    x, y, z = xyz
    e = expression(env, {(x, y): 1.0, (x,): 2.0, (y, z): 1.0, (): 3.0})
    assert [[v.name for v in e.neighborhood(v)] for v in (x, y, z)] == [["y"], ["x", "z"], ["y"]]
    assert expression(env, {(x,): 2.0, (): 3.0}).neighborhood(var=x) == []
    assert [v.name for v in expression(env, {(x, x): 1.0}).neighborhood(Holder(_v=x))] == ["x"]


@pytest.mark.parametrize("by, expected", [
    ("x", {("y",): 2.0, ("y", "z"): 4.0, (): 3.0}),
    ("y", {("x",): 2.0, ("z",): -1.0, ("x", "z"): 4.0}),
    ("w", {}),
])
def test_derivative(env, xyz, sample, by, expected):
    var = {v.name: v for v in xyz}.get(by) or PyVariable(by, R, env=env)
    d = sample.derivative(var)
    assert terms(d) == expected and d.environment.id == env.id


def test_derivative_of_a_square_is_the_true_one(env, xyz):
    x, y, _ = xyz
    assert terms(expression(env, {(y, y): 3.0}).derivative(y)) == {("y",): 6.0}
    assert terms(expression(env, {(x, x, y): 3.0}).derivative(x)) == {("x", "y"): 6.0}


@pytest.mark.parametrize("method", ["neighborhood", "derivative"])
def test_variable_of_another_environment(sample, method):
    stranger = PyVariable("x", R, env=PyEnvironment())
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        getattr(sample, method)(stranger)


@pytest.mark.parametrize("method", ["neighborhood", "derivative"])
def test_variable_argument(sample, method):
    with pytest.raises(TypeError) as info:
        getattr(sample, method)("x")
    assert str(info.value) == "Expected (Py)Variable" and info.value.__notes__ == ["while processing 'var'"]


# ---- substitute ----

def test_substitute(env, xyz, sample):
    x, y, z = xyz
    assert terms(sample.substitute(z, z)) == terms(sample)
    assert terms(sample.substitute(PyVariable("w", R, env=env), x)) == terms(sample)
    assert terms(expression(env, {(x, x): 2.0}).substitute(x, expression(env, {(y,): 1.0, (): 1.0}))) == {
        ("y", "y"): 2.0, ("y",): 4.0, (): 2.0}
    assert sample.substitute(target=x, replacement=Holder(_expr=sample)).degree() == 5


@pytest.mark.parametrize("kinds, terms_in, target, by, expected", [
    ((B, B), {("a",): 2.0, ("a", "b"): 3.0}, "a", "b", {("b",): 5.0}),
    ((S, S), {("a", "b"): 4.0, (): 1.0}, "a", "b", {(): 5.0}),
    ((I, I), {("a", "a"): 2.0}, "a", "b", {("b", "b"): 2.0}),
])
def test_substitute_reduces_by_the_product_rules(env, kinds, terms_in, target, by, expected):
    a, b = PyVariable("a", kinds[0], env=env), PyVariable("b", kinds[1], env=env)
    named = {"a": a, "b": b}
    e = expression(env, {tuple(named[n] for n in k): c for k, c in terms_in.items()})
    assert terms(e.substitute(named[target], named[by])) == expected


@pytest.mark.parametrize("by", [lambda z: z, lambda z: 1 * z])
def test_substitute_replaces_the_twin_of_a_binary_target(env, by):
    # ~x stands for 1 - x: 3 ~x + 5 x is 3 + 2 x, and stays that function.
    x, z = PyVariable("x", B, env=env), PyVariable("z", B, env=env)
    out = (3 * ~x + 5 * x).substitute(x, by(z))
    assert str(out) == "2 z + 3" and [out.evaluate_sample({"z": v}) for v in (0, 1)] == [3, 5]


def test_substitute_errors(env, sample, xyz):
    x = xyz[0]
    other = PyVariable("x", R, env=PyEnvironment())
    with pytest.raises(PyDifferentEnvsError):
        sample.substitute(other, x)
    with pytest.raises(PyDifferentEnvsError):
        sample.substitute(x, other)
    with pytest.raises(TypeError) as info:
        sample.substitute(1, x)
    assert str(info.value) == "Expected (Py)Variable" and info.value.__notes__ == ["while processing 'target'"]
    with pytest.raises(TypeError) as info:
        sample.substitute(x, 3)
    assert str(info.value) == (
        "failed to extract enum Replacement ('Var | Expr')\n"
        "- variant Var (Var): TypeError: failed to extract field Replacement::Var.0, caused by "
        "TypeError: Expected (Py)Variable\n"
        "- variant Expr (Expr): TypeError: failed to extract field Replacement::Expr.0, caused by "
        "TypeError: Expected (Py)Expression")
    assert info.value.__notes__ == ["while processing 'replacement'"]


# ---- separate ----

def test_separate(env, xyz, sample):
    x, y, z = xyz
    with_x, rest = sample.separate([x])
    assert terms(with_x) == {("x",): 3.0, ("x", "y"): 2.0, ("x", "y", "z"): 4.0}
    assert terms(rest) == {("y", "z"): -1.0, (): 1.0}
    assert [terms(p) for p in sample.separate((x, x))] == [terms(with_x), terms(rest)]
    none, everything = sample.separate(variables=[])
    assert terms(none) == {} and terms(everything) == terms(sample)


@pytest.mark.parametrize("arg, exc, text", [
    ("x", TypeError, "a str cannot be extracted into a list"),
    (set(), TypeError, "'set' object is not an instance of 'Sequence'"),
    ([1], TypeError, "Expected (Py)Variable"),
])
def test_separate_argument_errors(sample, arg, exc, text):
    with pytest.raises(exc) as info:
        sample.separate(arg)
    assert str(info.value) == text and info.value.__notes__ == ["while processing 'variables'"]


def test_separate_refuses_a_variable_of_another_environment(sample, xyz):
    with pytest.raises(PyDifferentEnvsError):
        sample.separate([xyz[0], PyVariable("q", R, env=PyEnvironment())])


def test_results_are_standalone(env, sample, xyz):
    results = [sample.filter(lambda t, c: True), sample.derivative(xyz[0]), sample.substitute(xyz[0], xyz[1]),
               *sample.separate([xyz[0]])]
    assert all(type(r) is PyExpression for r in results)
    assert len({id(r) for r in results}) == len(results)
