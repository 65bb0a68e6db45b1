"""Expressions that still name a variable which a substitution through another
model of the same environment has deleted: what needs the variable refuses
with PyVariableNotExistingError, what does not answers; nothing panics."""
import random

import pytest

from _ov import (PyBinarySpinPass, PyBqmTranslator, PyConstraintCollection, PyEnvironment, PyExpression,
                 PyInternalPanicError, PyLpTranslator, PyModel, PyMpsTranslator, PyOrvoModelError, PyPassContext,
                 PyPassManager, PyQuboTranslator, PySense, PySolution, PyVariableNotExistingError, PyVtype, quicksum)

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real
GONE = object()


@pytest.fixture
def stale():
    """Model b refers to p (index 0), which a substitution through a deleted."""
    env = PyEnvironment()
    a, b = PyModel("a", PySense.Min, env), PyModel("b", PySense.Min, env)
    p, k = a.add_variable("p"), a.add_variable("k")
    b.set_objective(2 * p + k)
    b.add_constraint(p + k <= 2, "c")
    a.substitute(p, k)
    return b, p, k


@pytest.mark.parametrize("op, expected", [
    (lambda b, p, k: b.objective.variables(), GONE),
    (lambda b, p, k: b.objective.num_variables, GONE),
    (lambda b, p, k: b.objective.equal_contents(b.objective), GONE),
    (lambda b, p, k: b.equal_contents(b), GONE),
    (lambda b, p, k: b.constraints.equal_contents(b.constraints), GONE),
    (lambda b, p, k: b.constraints["c"].equal_contents(b.constraints["c"]), GONE),
    (lambda b, p, k: b.objective * k, GONE),
    (lambda b, p, k: k * b.objective, GONE),
    (lambda b, p, k: b.objective * b.objective, GONE),
    (lambda b, p, k: b.objective * PyExpression.const(2, b.environment), GONE),
    (lambda b, p, k: b.objective ** 2, GONE),
    (lambda b, p, k: b.objective.substitute(k, p), GONE),
    # The deleted variable itself, alone or scaled into a sum.
    (lambda b, p, k: 2.0 * p, GONE),
    (lambda b, p, k: p * 2, GONE),
    (lambda b, p, k: -p, GONE),
    (lambda b, p, k: p + k, GONE),
    (lambda b, p, k: b.objective.__iadd__(2.0 * p), GONE),
    (lambda b, p, k: quicksum([k, p]), GONE),
    # No variable is looked up: these answer.
    (lambda b, p, k: b.objective.is_equal(b.objective), True),
    (lambda b, p, k: b.constraints == b.constraints, True),
    (lambda b, p, k: b.constraints["c"] == b.constraints["c"], True),
    (lambda b, p, k: str(b.objective * 2), "4 <deleted> + 2 k"),
    (lambda b, p, k: str(b.objective ** 1), "2 <deleted> + k"),
    (lambda b, p, k: str(b.objective + k), "2 <deleted> + 2 k"),
    (lambda b, p, k: str(b.objective.substitute(k, k + 1)), "2 <deleted> + k + 1"),
    (lambda b, p, k: b.objective.degree(), 1),
    (lambda b, p, k: b.hash() == b.hash(), True),
    (lambda b, p, k: str(0.5 * k), "0.5 k"),
    (lambda b, p, k: str(quicksum([k, 1, k])), "2 k + 1"),
])
def test_operations(stale, op, expected):
    if expected is GONE:
        with pytest.raises(PyVariableNotExistingError) as err:
            op(*stale)
        assert str(err.value) == "variable does not exist: 0"
    else:
        assert op(*stale) == expected


# ---- encoding: refused where decoding would refuse, else a round trip ----

def over_deleted_x():
    """Objects that name x (index 0), made before model a deletes x by a
    substitution while model b still uses it; y and z stay. The LP writer
    refuses b."""
    env = PyEnvironment()
    a, b = PyModel("a", PySense.Min, env), PyModel("b", PySense.Min, env)
    x, y, z = (a.add_variable(name) for name in "xyz")
    b.set_objective(2 * x + y)
    b.add_constraint(y <= 1, "c")
    b.add_constraint(x + y <= 2, "d")
    own = PyConstraintCollection()
    own.add_constraints([y <= 1, x * y >= 0], ["e", "f"])
    made = {"linear": 2 * x + y, "quadratic": x * y + z, "higher order": x * y * z + 1, "cancelled": x - x + y,
            "own collection": own,
            "solution": PySolution.from_dict({"x": 1, "y": 0}, env, None, None, None, None, None, None),
            "record": PyPassManager([PyBinarySpinPass(PyVtype.Spin)]).run(b).record,
            "artifact": PyBinarySpinPass(PyVtype.Spin).forward(b, PyPassContext())[1]}
    a.substitute(x, 1 * y)
    return dict(made, model=b, objective=b.objective, constraints=b.constraints, environment=env,
                writer=lambda: PyLpTranslator.from_ov(b))


def over_orphaned_twin():
    """Model b uses ~w, whose binary w model a deletes by a substitution. The
    QUBO writer refuses b."""
    env = PyEnvironment()
    a, b = PyModel("a", PySense.Min, env), PyModel("b", PySense.Min, env)
    w, y = a.add_variable("w"), a.add_variable("y")
    b.set_objective(3 * ~w + y)
    own = PyConstraintCollection()
    own.add_constraints([~w + y <= 1], ["c"])
    a.substitute(w, 1 * y)
    return {"model": b, "objective": b.objective, "own collection": own, "writer": lambda: PyQuboTranslator.from_ov(b)}


def codec(obj, env):
    """(encode, decode) of the object's class, decoding into `env`."""
    if isinstance(obj, PyExpression):
        return obj.encode, lambda blob: PyExpression.decode(blob, env)
    if isinstance(obj, PyConstraintCollection):
        return obj.encode, lambda blob: PyConstraintCollection.decode(blob, env)
    if not hasattr(obj, "encode"):  # a pass's artifact
        return obj.serialize, type(obj).deserialize
    return obj.encode, type(obj).decode


REFUSED, KEPT = "refused", "kept"


@pytest.mark.parametrize("make, name, outcome", [
    (over_deleted_x, "linear", REFUSED),
    (over_deleted_x, "quadratic", REFUSED),
    (over_deleted_x, "higher order", REFUSED),
    (over_deleted_x, "objective", REFUSED),
    (over_deleted_x, "constraints", REFUSED),
    (over_deleted_x, "own collection", REFUSED),
    (over_deleted_x, "model", REFUSED),
    # A term that cancelled to 0.0 is not written, so x is not needed.
    (over_deleted_x, "cancelled", KEPT),
    # These carry names, or the environment itself, not indices.
    (over_deleted_x, "environment", KEPT),
    (over_deleted_x, "solution", KEPT),
    (over_deleted_x, "record", KEPT),
    (over_deleted_x, "artifact", KEPT),
    # The twin left the environment with its binary.
    (over_orphaned_twin, "model", REFUSED),
    (over_orphaned_twin, "objective", REFUSED),
    (over_orphaned_twin, "own collection", REFUSED),
])
def test_encoding_refuses_what_decoding_would(make, name, outcome):
    objects = make()
    obj, env = objects[name], objects["model"].environment
    with pytest.raises(PyVariableNotExistingError) as writer:
        objects["writer"]()
    encode, decode = codec(obj, env)
    try:
        blob = encode()
    except PyVariableNotExistingError as err:
        assert outcome != KEPT
        assert str(err) == str(writer.value)
        if make is over_deleted_x:
            assert str(err) == "variable does not exist: 0"
        return
    assert outcome != REFUSED
    back = decode(blob)
    assert codec(back, env)[0]() == blob
    if isinstance(obj, (PyExpression, PyConstraintCollection, PyEnvironment)):
        assert back.equal_contents(obj)


@pytest.mark.parametrize("write", [PyLpTranslator.from_ov, PyMpsTranslator.from_ov, PyQuboTranslator.from_ov,
                                   PyBqmTranslator.from_ov, PyModel.encode])
def test_a_twin_leaves_with_its_binary(write):
    # ~w stands for 1 - w: deleting w through model b deletes ~w too, and model a,
    # which uses ~w, is then over a removed variable.
    env = PyEnvironment()
    a, b = PyModel("a", PySense.Min, env), PyModel("b", PySense.Min, env)
    w, y = a.add_variable("w"), a.add_variable("y")
    a.objective = 3 * ~w + y
    b.objective = w + y
    b.substitute(w, 1 * y)
    assert [v.name for v in env.variables()] == ["y"]
    with pytest.raises(PyVariableNotExistingError) as err:
        write(a)
    assert str(err.value) == "variable does not exist: 2"


def random_walk(seed, steps=300):
    """Random substitutions, products, queries, encodes and comparisons over two
    models sharing one environment; returns the names of the refusals met."""
    rng = random.Random(seed)
    env = PyEnvironment()
    models = [PyModel(name, PySense.Min, env) for name in "ab"]
    variables = [models[0].add_variable(f"v{i}", rng.choice([B, S, I, R])) for i in range(8)]
    pool = []
    refused = set()

    def attempt(*calls):
        for call in calls:
            try:
                call()
            except PyOrvoModelError as err:
                assert not isinstance(err, PyInternalPanicError), str(err)
                refused.add(type(err).__name__)

    def pick():
        return rng.choice(pool + [m.objective for m in models] + variables)

    def expression():
        e = PyExpression.const(rng.uniform(-2, 2), env)
        for _ in range(rng.randint(1, 3)):
            e += rng.choice([-1.0, 1.0, 2.5]) * pick()
        return e

    def keep(e):
        if e.degree() <= 4 and len(pool) < 12:
            pool.append(e)

    def query(e):
        attempt(e.variables, lambda: e.num_variables, e.degree, e.items, e.linear_items, e.quadratic_items,
                e.higher_order_items, lambda: str(e), lambda: e.derivative(variables[0]),
                lambda: e.neighborhood(variables[1]), lambda: e.separate(variables[:2]),
                lambda: e.substitute(rng.choice(variables), pick()))

    def model_query(m):
        attempt(m.variables, m.vtypes, m.get_specs, lambda: m.num_variables, m.hash, lambda: str(m),
                m.deep_clone)

    def encode(m):
        attempt(m.objective.encode, m.constraints.encode, lambda: PyModel.decode(m.encode()),
                lambda: PyExpression.decode(m.objective.encode(), env))

    def compare(x, y):
        attempt(lambda: x.is_equal(y), lambda: x.equal_contents(y), lambda: models[0].equal_contents(models[1]),
                lambda: models[0].constraints == models[1].constraints,
                lambda: models[0].constraints.equal_contents(models[1].constraints))

    steps_by_kind = [
        lambda: variables.append(rng.choice(models).add_variable(f"v{len(variables)}", rng.choice([B, S, I, R]))),
        lambda: rng.choice(models).substitute(rng.choice(variables), rng.choice([rng.choice(variables),
                                                                                 expression()])),
        lambda: rng.choice(models).add_constraint(expression() <= rng.uniform(-1, 1)),
        lambda: setattr(rng.choice(models), "objective", expression()),
        lambda: keep(pick() * pick()),
        lambda: keep(expression() ** rng.randint(0, 3)),
        lambda: query(expression()),
        lambda: model_query(rng.choice(models)),
        lambda: encode(rng.choice(models)),
        lambda: compare(expression(), rng.choice(pool + [m.objective for m in models])),
    ]
    for _ in range(steps):
        attempt(rng.choice(steps_by_kind))
    return refused


@pytest.mark.parametrize("seed", range(6))
def test_random_walk_never_panics(seed):
    # Each walk reaches the state under test, not only the refusals of valid use.
    assert "PyVariableNotExistingError" in random_walk(seed)
