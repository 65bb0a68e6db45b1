import random
import struct
import subprocess
import sys

import numpy as np
import pytest

from _ov import (PyComparator, PyConstraint, PyDifferentEnvsError, PyEnvironment, PyExpression, PyModel,
                 PyNoActiveEnvironmentFoundError, PyOrvoModelError, PySense, PyVariable, PyVtype, quicksum)
from support import Holder

B, S, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Real


@pytest.fixture
def xy(env):
    return PyVariable("x", B, env=env), PyVariable("y", R, env=env)


def expr(env, *parts):
    e = PyExpression(env=env)
    for p in parts:
        e += p
    return e


def test_construction(env):
    with pytest.raises(PyNoActiveEnvironmentFoundError, match=r"^no active environment found\.$"):
        PyExpression()
    other = PyEnvironment()
    with env:
        assert str(PyExpression()) == "0"
        assert PyExpression(env=other).is_equal(PyExpression(env=Holder(_env=other)))
        with pytest.raises(TypeError) as err:
            PyExpression(env=5)
        assert (str(err.value), err.value.__notes__) == ("Expected (Py)Environment", ["while processing 'env'"])


def test_subclass(env, xy):
    x, _ = xy

    class Mine(PyExpression):
        pass

    e = Mine(env)
    e.note = [e]  # a cycle through the instance dictionary
    e += x
    assert type(e) is Mine and str(e) == "x" and e.is_equal(x + 0)
    # Results are plain expressions, whatever class the operands or the decoder have.
    for made in (e + 1, e * x, -e, e ** 2, Mine.const(2, env), Mine.decode(e.encode(), env)):
        assert type(made) is PyExpression
    assert str(Mine.decode(e.encode(), env)) == "x"
    del e, made


@pytest.mark.parametrize("val, text", [(3, "3"), (True, "1"), (-0.0, "0"), (2.5, "2.5"), (float("nan"), "NaN")])
def test_const(env, val, text):
    assert str(PyExpression.const(val, env=env)) == text


def test_const_refuses(env):
    with pytest.raises(TypeError) as err:
        PyExpression.const("3", env=env)
    assert err.value.__notes__ == ["while processing 'val'"]


def test_deep_clone_many(env, xy):
    x, y = xy
    e1, e2 = expr(env, x, 2), expr(env, y, y)
    assert PyExpression.deep_clone_many([]) == []
    c1, c2 = PyExpression.deep_clone_many((e1, e2))
    assert (str(c1), str(c2)) == ("x + 2", "2 y")
    assert not c1.is_equal(e1) and c1.equal_contents(e1)
    c1 += 1
    assert str(e1) == "x + 2"
    d1, d2 = PyExpression.deep_clone_many([e1, e1])
    d1 += 1
    assert (str(d1), str(d2)) == ("x + 3", "x + 2")
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        PyExpression.deep_clone_many([e1, PyExpression(env=PyEnvironment())])


@pytest.mark.parametrize("arg, message", [
    ("ab", "a str cannot be extracted into a list"),
    ({1}, "'set' object is not an instance of 'Sequence'"),
    ([1], "Expected (Py)Expression"),
])
def test_deep_clone_many_refuses(arg, message):
    with pytest.raises(TypeError) as err:
        PyExpression.deep_clone_many(arg)
    assert (str(err.value), err.value.__notes__) == (message, ["while processing 'exprs'"])


@pytest.mark.parametrize("build, text", [
    (lambda e, x, y: e + 1, "x + 3"),
    (lambda e, x, y: 1 + e, "x + 3"),
    (lambda e, x, y: e + True, "x + 3"),
    (lambda e, x, y: e - 2, "x"),
    (lambda e, x, y: 2 - e, "-x"),
    (lambda e, x, y: e + y, "x + y + 2"),
    (lambda e, x, y: e - y, "x - y + 2"),
    (lambda e, x, y: e + e, "2 x + 4"),
    (lambda e, x, y: e - e, "0"),
    (lambda e, x, y: e * e, "5 x + 4"),
    (lambda e, x, y: e * y, "x y + 2 y"),
    (lambda e, x, y: e * 0, "0"),
    (lambda e, x, y: e * 2.0, "2 x + 4"),
    (lambda e, x, y: -e, "-x - 2"),
    (lambda e, x, y: -(-e), "x + 2"),
    (lambda e, x, y: e ** 0, "1"),
    (lambda e, x, y: e ** 1, "x + 2"),
    (lambda e, x, y: e ** True, "x + 2"),
    (lambda e, x, y: e ** 2, "5 x + 4"),
    (lambda e, x, y: (e * y) ** 2, "5 x y^2 + 4 y^2"),
    (lambda e, x, y: Holder(_expr=e) + e, "2 x + 4"),
])
def test_operators(env, xy, build, text):
    x, y = xy
    e = expr(env, x, 2)
    assert str(build(e, x, y)) == text
    assert str(e) == "x + 2"


@pytest.mark.parametrize("k", [float("inf"), float("-inf")])
def test_twin_product_stays_zero_under_an_infinite_coefficient(env, xy, k):
    # y times its twin ~y is 0, whatever scales it and in either order:
    # the twin's 0 times k was NaN in one order only.
    x, _ = xy
    y, w = PyVariable("b", B, env=env), PyVariable("w", R, env=env)
    a = k * y
    for twin in (expr(env, ~y), ~y * x, ~y * x * w):
        text = str(twin)
        assert [str(p) for p in (a * twin, twin * a, (a + 1) * twin, twin * (a + 1))] == ["0", "0", text, text]
    assert ((a + 1) * expr(env, ~y)).evaluate_sample({"b": 0.0}) == 1.0


def _scaled_in_place(c, x):
    e = 1 * x
    e *= c
    return e


def _objective_scaled_in_place(c, x):
    m = PyModel(None, PySense.Min, x.environment)
    m.objective = 1 * x
    m.objective *= c
    return m.objective


# x holds no constant, and no factor gives it one: a zero offset times an
# infinite or NaN number stays 0.0, in every way of scaling.
@pytest.mark.parametrize("c", [float("nan"), float("inf"), float("-inf"), 0.0, -0.0, 2.0, -2.0], ids=repr)
@pytest.mark.parametrize("scale", [
    lambda c, x: c * x,
    lambda c, x: x * c,
    lambda c, x: c * (1 * x),
    lambda c, x: (1 * x) * c,
    lambda c, x: c * -x,
    _scaled_in_place,
    _objective_scaled_in_place,
    lambda c, x: (1 * x) * PyExpression.const(c, env=x.environment),
    lambda c, x: PyExpression.const(c, env=x.environment) * (1 * x),
    lambda c, x: np.float64(c) * x,
    lambda c, x: (np.array([c]) * x)[0],
    lambda c, x: quicksum(np.array([c, 0.0]) * x),
], ids=["c*x", "x*c", "c*e", "e*c", "c*-x", "e*=c", "objective*=c", "e*const", "const*e", "np.float64",
        "array", "quicksum"])
def test_a_coefficient_times_a_variable_holds_no_constant(env, xy, c, scale):
    x, y = xy
    e = scale(c, x)
    assert e.get_offset() == 0
    assert (e * y).get_linear(y) == 0
    assert (y * e).get_linear(y) == 0
    assert (e <= 1).rhs == 1
    assert (e == 1).rhs == 1
    assert PyConstraint(e, 1, PyComparator.Ge).rhs == 1


@pytest.mark.parametrize("build", [
    lambda w, v: (~w * v) * ~w,
    lambda w, v: ~w * (v * ~w),
    lambda w, v: (~w * v) * (~w * v),
    lambda w, v: (~w * v) ** 3,
    lambda w, v: (~w * v * ~w) * (~w * v),
])
def test_twin_meeting_itself_in_a_product_is_itself(env, build):
    # ~w ~w = ~w wherever the twin meets itself, as w w = w: one function has
    # one form, so its degree, content comparison and model hash agree.
    w, v = PyVariable("w", B, env=env), PyVariable("v", B, env=env)
    e, plain = build(w, v), ~w * v
    assert (str(e), e.degree(), e.equal_contents(plain)) == ("v ~w", 2, True)
    models = [PyModel("m", PySense.Min, env) for _ in "ab"]
    models[0].objective, models[1].objective = e, plain
    assert models[0].hash() == models[1].hash()


def test_twin_times_itself_beside_a_real_keeps_the_real_square(env):
    w, r = PyVariable("w", B, env=env), PyVariable("r", R, env=env)
    e = (~w * r) ** 2
    assert (str(e), e.degree()) == ("r^2 ~w", 3)


@pytest.mark.parametrize("build", [
    lambda e: e + "a", lambda e: e + None, lambda e: e * [1], lambda e: e - {}, lambda e: e / 2,
    lambda e: e // 2, lambda e: e % 2, lambda e: +e, lambda e: abs(e), lambda e: e ** 2.0, lambda e: 2 ** e,
    lambda e: e ** 2 ** 70, lambda e: e < 1, lambda e: hash(e),
])
def test_unsupported_operators(env, build):
    with pytest.raises(TypeError):
        build(PyExpression(env=env))


def test_operand_conversion_message(env):
    c = PyExpression(env=env)
    with pytest.raises(TypeError) as err:
        c.is_equal("a")
    assert err.value.__notes__ == ["while processing 'other'"]
    with pytest.raises(TypeError) as err:
        from _ov import PyConstraint
        c <= PyConstraint  # the comparison declines: the interpreter's own TypeError
    assert "not supported" in str(err.value)


def test_power_errors(env):
    e = PyExpression(env=env)
    with pytest.raises(ValueError, match="^Expected a non-negative number, received: -1$"):
        e ** -1
    for modulo in (5, 0):
        with pytest.raises(PyOrvoModelError, match=r"^the 'modulo' parameter is not supported\.$"):
            pow(e, -1, modulo)
    with pytest.raises(TypeError):
        pow(e, 2, 1.5)


@pytest.mark.parametrize("vtype, n, text", [
    (B, 10 ** 18, "v"),
    (S, 10 ** 18, "1"),
    (S, 10 ** 18 + 1, "v"),
    (R, 5, "v^5"),
])
def test_power_that_stops_changing(env, vtype, n, text):
    e = expr(env, PyVariable("v", vtype, env=env))
    assert str(e ** n) == text
    e **= n
    assert str(e) == text


def test_power_too_large_to_hold_refuses(env, xy):
    x, y = xy
    r = PyVariable("r", R, env=env)
    for n in (10 ** 6, 10 ** 18):
        with pytest.raises(MemoryError):
            (r + y) ** n



def test_power_past_a_refused_product_of_its_squaring(env):
    # 1 + v0 + ... + v11 over binaries stops growing at 4096 terms. A power
    # multiplies step by step, then squares: to reach the 31st, that last
    # product is the 23rd power (4096 terms) times the 8th (3797), too many
    # pairs of terms, although the result keeps 4096 terms.
    base = quicksum([PyVariable(f"v{i}", B, env=env) for i in range(12)], start=PyExpression.const(1, env))
    repeated = base
    for _ in range(30):
        repeated = repeated * base
    assert (base ** 31).is_equal(repeated)
    e = base + 0
    e **= 31
    assert e.is_equal(repeated)
    # A way through smaller products that would take far too many of them is
    # refused before it starts, as is a result too big to hold
    # (test_power_too_large_to_hold_refuses).
    with pytest.raises(MemoryError):
        base ** 10 ** 18


PRODUCTS_UNDER_A_MEMORY_LIMIT = """
import resource, sys
sys.path[:0] = {path!r}
from _ov import PyEnvironment, PyVariable, PyVtype, quicksum

env = PyEnvironment()
reals = quicksum([PyVariable(f"r{{i}}", PyVtype.Real, env=env) for i in range(6000)])
binaries = quicksum([PyVariable(f"b{{i}}", PyVtype.Binary, env=env) for i in range(6000)])
s = quicksum([PyVariable(f"s{{i}}", PyVtype.Real, env=env) for i in range(20)])
s4 = (s * s) * (s * s)
s5 = s4 * s
x = PyVariable("x", PyVtype.Binary, env=env)

def grow_in_place():
    global reals
    reals *= reals

# Room for what the refused products would need only a small part of.
vm_kib = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, ((vm_kib + 2 ** 20) * 1024,) * 2)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
for product in (lambda: reals * reals, lambda: binaries * binaries, grow_in_place, lambda: s5 * s4,
                lambda: s4 * s4, lambda: s5 ** 2, lambda: x * reals, lambda: s * s):
    try:
        product()
        print("built")
    except MemoryError:
        print("refused")
print(reals.num_variables, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
"""


def test_products_too_large_to_hold_refuse_before_building():
    # Sums of 6000 variables squared (18 million distinct terms, by the
    # operators or in place), a 20-term real sum's 9th power step by step,
    # and its 8th by a product whose pairs of terms alone are too many.
    script = PRODUCTS_UNDER_A_MEMORY_LIMIT.format(path=sys.path)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout.split()
    assert out[:8] == ["refused"] * 6 + ["built"] * 2
    num_variables, grown_mib = map(int, out[8:])
    assert num_variables == 6000 and grown_mib < 64  # unchanged, and nothing was built first


def test_different_environments(env, xy):
    x, _ = xy
    other = PyEnvironment()
    z = PyVariable("z", B, env=other)
    for build in (lambda: expr(env, x) + expr(other, z), lambda: expr(env, x) + z, lambda: expr(env, x) * z):
        with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
            build()


# ---- in place ----

def test_inplace_changes_the_object(env, xy):
    x, y = xy
    e = expr(env, x)
    alias, before = e, id(e)
    e += 1
    e -= y
    e -= y
    e *= 2
    assert id(e) == before and str(alias) == "2 x - 4 y + 2"
    e **= 0
    assert str(alias) == "1"
    e *= 0
    assert str(alias) == "0"


def test_inplace_with_itself_doubles_in_place(env, xy):
    x, _ = xy
    e = expr(env, x, 1)
    alias = e
    e += e
    assert e is alias and str(e) == "2 x + 2"
    e -= Holder(_expr=e)
    assert e is alias and str(e) == "0"
    e += x
    e *= e
    assert str(alias) == "x"


def test_inplace_shared_value(env, xy):
    from _ov import quicksum
    x, _ = xy
    e = expr(env, x)
    r = quicksum([], start=e)
    e += r
    assert str(e) == "2 x" and str(r) == "2 x"


@pytest.mark.parametrize("apply, error", [
    (lambda e, z: e.__iadd__(z), PyDifferentEnvsError),
    (lambda e, z: e.__iadd__(2.0 * z), PyDifferentEnvsError),
    (lambda e, z: e.__isub__(2.0 * z), PyDifferentEnvsError),
    (lambda e, z: e.__imul__(z), PyDifferentEnvsError),
])
def test_inplace_failure_leaves_target(env, xy, apply, error):
    x, _ = xy
    e = expr(env, x)
    z = PyVariable("z", B, env=PyEnvironment())
    with pytest.raises(error):
        apply(e, z)
    assert str(e) == "x"


def test_inplace_declines(env, xy):
    x, _ = xy
    e = expr(env, x)
    with pytest.raises(TypeError):
        e += "a"
    with pytest.raises(TypeError):
        e **= 2.0
    with pytest.raises(ValueError, match="^Expected a non-negative number, received: -1$"):
        e **= -1
    assert str(e) == "x"


def _bytes(e):
    return e.encode(compress=False)


# An operand of at most one linear term (what c * x makes) is added without a
# copy of it: the result must be, byte for byte, what the copying operators
# build (signed zeros, stored zeros and NaN included).
@pytest.mark.parametrize("operand", [
    lambda env, x, y: 2.5 * x,
    lambda env, x, y: -0.0 * x,
    lambda env, x, y: x - x,
    lambda env, x, y: float("nan") * y,
    lambda env, x, y: -y,
    lambda env, x, y: PyExpression.const(-0.0, env=env),
    lambda env, x, y: x + 1.5,
])
@pytest.mark.parametrize("op", ["+", "-"])
def test_inplace_one_term_operand_matches_the_copying_operator(env, xy, operand, op):
    x, y = xy
    for target in (PyExpression(env=env), expr(env, 3.0 * y), expr(env, x, -2.0 * y, -0.0)):
        o = operand(env, x, y)
        expected = target + o if op == "+" else target - o
        if op == "+":
            target += o
        else:
            target -= o
        assert _bytes(target) == _bytes(expected), str(expected)


# An expression operand of another value is read where it stands while the
# target changes: the result must be, byte for byte, what the copying
# operators build, for targets and operands that are expressions, views of a
# model's objective (one model's objective with itself included) and
# operands whose terms still wait out of order.
@pytest.mark.parametrize("operand", [
    lambda m, x: expr(m.environment, 1.5 * x[3], -0.0 * x[1], x[0] * x[2], 2.0),
    lambda m, x: expr(m.environment, *(float(i) * x[i] for i in (5, 1, 4, 0, 2))),
    lambda m, x: m.objective,
    lambda m, x: Holder(_expr=expr(m.environment, x[1], x[1] * x[4] * x[5])),
])
@pytest.mark.parametrize("target", ["expression", "objective"])
@pytest.mark.parametrize("op", ["+", "*"])
def test_inplace_expression_operand_matches_the_copying_operator(operand, target, op):
    m = PyModel(None, PySense.Min, None)
    x = [PyVariable(f"x{i}", R, env=m.environment) for i in range(6)]
    m.objective = expr(m.environment, 2.0 * x[2], x[4] * x[5], -1.0)
    o = operand(m, x)
    t = m.objective if target == "objective" else expr(m.environment, 3.0 * x[0], x[1] * x[3], 0.5)
    expected = _bytes(t + o if op == "+" else t * o)
    if op == "+":
        t += o
    else:
        t *= o
    assert _bytes(t) == expected


def _bits(v):
    return struct.pack("<d", v)


# Terms added out of index order, an index many times over, wait in a buffer
# that is folded and merged later: each coefficient must hold the bits of
# adding term by term in the order given (the values make the sums depend on
# that order), through every way of adding.
@pytest.mark.parametrize("way", ["+= c*x", "-= c*x", "objective view", "+= block"])
def test_out_of_order_sums_keep_the_order_of_addition(way):
    rng = random.Random(5)
    n, values = 3000, [1e16, 1.0, -1e16, 0.1, -0.0, 3.0]
    model = PyModel(None, PySense.Min, None)
    xs = model.add_variables("x", n).tolist()
    adds = [(rng.randrange(n), rng.choice(values)) for _ in range(30000)]
    target = model.objective if way == "objective view" else PyExpression(env=model.environment)
    if way == "+= block":
        steps = []
        for k in range(0, len(adds), 10):
            target += expr(model.environment, *(c * xs[i] for i, c in adds[k:k + 10]))
            block = {}
            for i, c in adds[k:k + 10]:
                if c != 0.0:
                    block[i] = c + block.get(i, 0.0)
            steps += sorted(block.items())
    else:
        sign = -1.0 if way == "-= c*x" else 1.0
        for i, c in adds:
            if sign < 0:
                target -= c * xs[i]
            else:
                target += c * xs[i]
        steps = [(i, sign * c) for i, c in adds]
    expected = {}
    for i, c in steps:
        if c != 0.0:
            expected[i] = c + expected.get(i, 0.0)
    got = {i: _bits(target.get_linear(xs[i])) for i in expected}
    assert got == {i: _bits(c) for i, c in expected.items()}


# A read of one term between out-of-order additions reads what the merged
# expression will hold, bit for bit: the additions of that term that still
# wait summed onto it in the order they came. Linear terms and pairs, through
# an expression and through the objective view; each read is of the term just
# added or of another one (often absent), against a reference kept in Python.
@pytest.mark.parametrize("way", ["linear", "objective view", "pairs", "pairs, objective view"])
def test_reads_between_out_of_order_sums_keep_the_order_of_addition(way):
    rng = random.Random(11)
    n, values = 3000, [1e16, 1.0, -1e16, 0.1, -0.0, 3.0, -7.5]
    specials = [float("inf"), float("-inf"), float("nan")]
    model = PyModel(None, PySense.Min, None)
    xs = model.add_variables("x", n).tolist()
    target = model.objective if "objective view" in way else PyExpression(env=model.environment)
    pairs = way.startswith("pairs")

    def key():
        if not pairs:
            return (rng.randrange(n),)
        # rows 0-2 grow long; other rows stay short
        i = rng.randrange(3) if rng.random() < 0.5 else rng.randrange(1000)
        return (i, 1000 + rng.randrange(n - 1000))

    def term(k):
        return xs[k[0]] if len(k) == 1 else xs[k[0]] * xs[k[1]]

    def read(k):
        return target.get_linear(xs[k[0]]) if len(k) == 1 else target.get_quadratic(xs[k[1]], xs[k[0]])

    expected = {}
    for step in range(20000):
        k = key()
        c = rng.choice(specials) if rng.random() < 1 / 300 else rng.choice(values)
        target += c * term(k)
        if c != 0.0:
            expected[k] = c + expected.get(k, 0.0)
        for r in (k, key()):
            assert _bits(read(r)) == _bits(expected.get(r, 0.0)), (step, r)
    # The merged terms, as the lists of non-zero terms give them.
    position = {x.name: i for i, x in enumerate(xs)}
    items = target.linear_items() if not pairs else target.quadratic_items()
    merged = {tuple(position[v.name] for v in item[:-1]): _bits(item[-1]) for item in items}
    assert merged == {k: _bits(c) for k, c in expected.items() if c != 0.0}


class CountedExpr:
    """An operand through `_expr`, counting the readings of it."""

    reads = 0

    def __init__(self, value):
        self.value = value

    @property
    def _expr(self):
        CountedExpr.reads += 1
        return self.value


def add_in_place(e, other):
    e += other
    return e


@pytest.mark.parametrize("operate, operand, reads, text", [
    (lambda e, o: e + o, lambda x: CountedExpr(x + 1), 1, "2 x + 1"),
    (lambda e, o: e + o, lambda x: CountedExpr(x), 1, TypeError),
    # A refused in-place operand is read again by the copying operator the
    # interpreter falls back to.
    (add_in_place, lambda x: CountedExpr(x + 1), 1, "2 x + 1"),
    (add_in_place, lambda x: CountedExpr("a"), 2, TypeError),
])
def test_an_operand_reads_its_expr_once(env, xy, monkeypatch, operate, operand, reads, text):
    x, _ = xy
    other = operand(x)
    monkeypatch.setattr(CountedExpr, "reads", 0)
    if text is TypeError:
        with pytest.raises(TypeError):
            operate(x + 0, other)
    else:
        assert str(operate(x + 0, other)) == text
    assert CountedExpr.reads == reads


@pytest.mark.parametrize("operate", [lambda e, x: e + x, add_in_place, lambda e, x: quicksum([x], start=e),
                                     lambda e, x: quicksum([x]), lambda e, x: quicksum(iter([x]))])
def test_a_variable_class_given_an_expr_reads_it_once(env, xy, monkeypatch, operate):
    x, y = xy
    reads = []

    def as_y(var):
        reads.append(var.name)
        return y + 0

    monkeypatch.setattr(PyVariable, "_expr", property(as_y), raising=False)
    assert str(operate(PyExpression(env=env), x)) == "y" and reads == ["x"]
