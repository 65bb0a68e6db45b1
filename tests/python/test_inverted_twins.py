"""An inverted twin ~x stands for 1 - x. Wherever x is replaced by f (model and expression substitution,
the passes that swap variables), ~x becomes 1 - f in the same step: checked by brute force on small random
models that use twins, every step keeps the function's value on every point, and a pass keeps the optimum,
mapped back."""
import itertools
import random
import re

import pytest

from _ov import (PyBinarySpinPass, PyComparator, PyExpression, PyIntegerToBinaryPass, PyModel,
                 PyPassContext, PyReduceInvertedBinaryPass, PySense, PySolution, PyVtype)

B, S, I = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer


def random_model(seed):
    """Binaries a, b, c and their twins, a spin s and an integer n in [0, 2], in products of up to three
    factors; a's twin always in the objective."""
    rng = random.Random(seed)
    m = PyModel("m", PySense.Min, None)
    a, b, c = (m.add_variable(n) for n in "abc")
    s, n = m.add_variable("s", S), m.add_variable("n", I, 0, 2)
    pool = [a, b, c, ~a, ~b, ~c, s, n]

    def polynomial(terms, degree):
        e = PyExpression.const(rng.randint(-3, 3), m.environment)
        for _ in range(terms):
            t = PyExpression.const(rng.choice([-3, -2, -1, 1, 2, 3]), m.environment)
            for _ in range(rng.randint(1, degree)):
                t = t * rng.choice(pool)
            e = e + t
        return e

    m.objective = polynomial(5, 3) + rng.choice([-2, 2]) * ~a * rng.choice(pool)
    m.add_constraint(polynomial(3, 1) <= rng.randint(0, 3), "le")
    m.add_constraint(polynomial(2, 2) >= rng.randint(-3, 0), "ge")
    return m


def domain(v):
    if v.vtype == S:
        return (-1, 1)
    if v.vtype == I:
        return range(int(v.bounds.lower), int(v.bounds.upper) + 1)
    return (0, 1)


def points(variables):
    """Every assignment of `variables` (twins left out: they read their binary)."""
    variables = [v for v in variables if v.vtype != PyVtype.InvertedBinary]
    return [dict(zip((v.name for v in variables), values)) for values in itertools.product(*map(domain, variables))]


def functions(model):
    """The objective and every constraint as lhs - rhs."""
    return [model.objective] + [c.lhs - c.rhs for _, c in model.constraints]


def values(model, point):
    return [f.evaluate_sample(point) for f in functions(model)]


def holds(comparator, d):
    return d <= 0 if comparator == PyComparator.Le else d >= 0 if comparator == PyComparator.Ge else d == 0


def optimum(model, candidates):
    comparators = [c.comparator for _, c in model.constraints]
    feasible = [v[0] for v in (values(model, p) for p in candidates)
                if all(holds(c, d) for c, d in zip(comparators, v[1:]))]
    return min(feasible, default=None)


def names_in(e):
    return set(re.findall(r"~?[a-z]\w*", str(e)))


def used(model):
    """The variables the model's values depend on: a twin's binary for the twin."""
    names = {n.lstrip("~") for n in set().union(*map(names_in, functions(model)))}
    return [v for v in model.environment.variables() if v.name in names]


REPLACEMENTS = {  # a variable, or an expression
    "z": lambda v: v["b"],
    "1 z": lambda v: 1 * v["b"],
    "1 - z": lambda v: 1 - v["b"],
    "~z": lambda v: ~v["b"] + 0,
    "z w": lambda v: v["b"] * v["c"],
    "z ~w": lambda v: v["b"] * ~v["c"],
}


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("by", REPLACEMENTS)
def test_model_substitute(seed, by):
    m = random_model(seed)
    before = m.deep_clone()
    var = {v.name: v for v in m.environment.variables()}
    f = REPLACEMENTS[by](var)
    rest = points(v for v in before.environment.variables() if v.name != "a")
    f_values = [(f + 0).evaluate_sample(p) for p in rest]
    m.substitute(var["a"], f)
    assert not {"a", "~a"} & {v.name for v in m.environment.variables()}
    assert not {"a", "~a"} & set().union(*map(names_in, functions(m)))
    for p, fv in zip(rest, f_values):
        assert values(m, p) == values(before, {**p, "a": fv})


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("by", REPLACEMENTS)
def test_expression_substitute(seed, by):
    m = random_model(seed)
    var = {v.name: v for v in m.environment.variables()}
    f = REPLACEMENTS[by](var)
    rest = points(v for v in m.environment.variables() if v.name != "a")
    for e in functions(m):
        out = e.substitute(var["a"], f)
        assert not {"a", "~a"} & names_in(out)
        for p in rest:
            assert out.evaluate_sample(p) == e.evaluate_sample({**p, "a": (f + 0).evaluate_sample(p)})


PASSES = {
    # pass, whether its output still holds twins
    "binary-spin to spin": (lambda: PyBinarySpinPass(S), False),
    "binary-spin to binary": (lambda: PyBinarySpinPass(B), True),
    "reduce-inverted-binary": (PyReduceInvertedBinaryPass, False),
    "integer-to-binary": (PyIntegerToBinaryPass, True),
}


@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("name", PASSES)
def test_passes(seed, name):
    m = random_model(seed)
    make, keeps_twins = PASSES[name]
    p = make()
    out, artifact = p.forward(m, PyPassContext())
    if not keeps_twins:
        assert not any("~" in n for n in set().union(*map(names_in, functions(out))))
    reached = points(used(out))
    # A variable whose terms all cancelled has no column back; any value of it will do.
    filler = {v.name: domain(v)[0] for v in m.environment.variables() if v.vtype != PyVtype.InvertedBinary}
    for q in reached:
        back = type(p).backward(artifact, PySolution.from_dict(q, None, out, None, None, None, None, None))
        assert values(out, q) == values(m, {**filler, **dict(zip(back.variable_names, back.samples[0]))})
    assert optimum(out, reached) == optimum(m, points(m.environment.variables()))


# ---- the smallest cases, exactly ----

def test_a_binary_spin_conversion_converts_the_twin_with_its_binary():
    m = PyModel("m", PySense.Min, None)
    x, z = m.add_variable("x"), m.add_variable("z")
    m.objective = 3 * ~x + 5 * x + z  # 3 + 2 x + z
    out, artifact = PyBinarySpinPass(S).forward(m, PyPassContext())
    assert str(out.objective) == "-s_x - 0.5 s_z + 4.5"
    best = PySolution.from_dict({"s_x": 1, "s_z": 1}, None, out, None, None, None, None, None)
    back = PyBinarySpinPass.backward(artifact, best)
    assert m.objective.evaluate(back).tolist() == out.objective.evaluate(best).tolist() == [3.0]

