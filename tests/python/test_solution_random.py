"""Random solutions, bit for bit against the reference stream, and the join of solutions."""
import pytest

import chacha_reference as ref
from _ov import (PyEnvironment, PyInvalidToleranceError, PyModel, PyNoActiveEnvironmentFoundError,
                 PyRandomSamplingError, PySampleColCreationError, PySense, PySolution, PyTiming, PyUnbounded,
                 PyUnsupportedOperationError, PyVariable, PyVtype)
from _ov_testing import solution_parts
from support import Holder

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


def random(n, seed, env=None, model=None, sense=None, tol=None):
    return PySolution.from_random(n, seed, env, model, sense, tol)


def unmerged(stream, n, kinds):
    """The reference columns of variables drawn one after the other."""
    out = {}
    for name, kind, *bounds in kinds:
        if kind == "binary":
            out[name] = [float(ref.top_bit(stream)) for _ in range(n)]
        elif kind == "spin":
            out[name] = [1.0 if ref.top_bit(stream) else -1.0 for _ in range(n)]
        elif kind == "integer":
            out[name] = [float(ref.uniform_int(stream, *bounds)) for _ in range(n)]
        else:
            lo, hi = bounds
            scale = ref.real_scale(lo, hi)
            out[name] = [ref.uniform_real(stream, lo, scale) for _ in range(n)]
    return out


def aggregated(columns, n):
    rows, counts = [], []
    for row in zip(*columns.values()):
        if row in rows:
            counts[rows.index(row)] += 1
        else:
            rows.append(row)
            counts.append(1)
    return {name: [r[k] for r in rows] for k, name in enumerate(columns)}, counts


def test_signatures():
    # The doc text is the signature alone, which the interpreter shows as no doc.
    assert PySolution.from_random.__text_signature__ == "(n_samples, seed, env, model, sense, tol)"
    assert PySolution.from_many.__text_signature__ == "(solutions, model, tol)"
    assert PySolution.from_random.__doc__ is None and PySolution.from_many.__doc__ is None


@pytest.mark.parametrize("seed", [0, 7, 2 ** 64 - 1])
def test_seeded_draws_match_the_reference(env, seed):
    PyVariable("b", B, env=env)
    ~PyVariable("c", B, env=env)  # its twin takes no draw
    PyVariable("s", S, env=env)
    PyVariable("i", I, env=env, lower=-3, upper=4)
    PyVariable("u", I, env=env)
    PyVariable("f", I, env=env, lower=PyUnbounded, upper=PyUnbounded)
    PyVariable("r", R, env=env, lower=-1.5, upper=2.0)
    PyVariable("d", R, env=env)
    n = 12
    expected = unmerged(ref.Stream.from_seed(seed), n, [
        ("b", "binary"), ("c", "binary"), ("s", "spin"), ("i", "integer", -3, 4),
        ("u", "integer", 0, 2 ** 63 - 1), ("f", "integer", -2 ** 63, 2 ** 63 - 1), ("r", "real", -1.5, 2.0),
        ("d", "real", 0.0, 1.7976931348623157e308)])
    columns, counts = aggregated(expected, n)
    got = solution_parts(random(n, seed, env=env))
    assert got["columns"] == columns and got["counts"] == counts
    assert got["kinds"]["i"] == "integer" and got["kinds"]["d"] == "real"
    assert got["timing"] is not None and got["sense"] == "Minimize"


def test_binary_values_merge_in_first_occurrence_order(env):
    PyVariable("x", B, env=env)
    PyVariable("y", B, env=env)
    columns, counts = aggregated(unmerged(ref.Stream.from_seed(3), 10, [("x", "binary"), ("y", "binary")]), 10)
    got = solution_parts(random(10, 3, env=env))
    assert (got["columns"], got["counts"]) == (columns, counts) and sum(got["counts"]) == 10


def test_unseeded_calls_differ(env):
    PyVariable("r", R, env=env, lower=0.0, upper=1.0)
    assert solution_parts(random(4, None, env=env)) != solution_parts(random(4, None, env=env))


@pytest.mark.parametrize("vtype, lower, upper, text", [
    (I, 0, 2.0 ** 63, "unexpected bounds."),
    (I, 3, 2, "low > high (or equal if exclusive) in uniform distribution"),
    (R, PyUnbounded, PyUnbounded, "Non-finite range in uniform distribution"),
])
def test_bound_refusals_before_any_draw(env, vtype, lower, upper, text):
    PyVariable("v", vtype, env=env, lower=lower, upper=upper)
    with pytest.raises(PyRandomSamplingError) as info:
        random(0, 1, env=env)
    assert str(info.value) == "random sampling failed due to: " + text


def test_frame_and_arguments(env):
    x = PyVariable("x", B, env=env)
    m = PyModel("m", PySense.Max, env)
    m.objective = 2 * x
    got = solution_parts(random(3, 1, model=m, tol=None))
    assert got["sense"] == "Maximize" and got["obj_values"] == [2 * v for v in got["columns"]["x"]]
    with pytest.raises(PyInvalidToleranceError):
        random(3, 1, model=m, tol=5.0)
    assert solution_parts(random(3, 1, env=env, tol=5.0))["sense"] == "Minimize"
    with pytest.raises(ValueError, match="^either `env` or `model` has to be `None`$"):
        random(1, 1, env=env, model=m, sense=PySense.Min)
    with pytest.raises(PyNoActiveEnvironmentFoundError):
        random(1, 1)
    for n, seed, param in ((-1, 1, "n_samples"), (1, -1, "seed"), (None, 1, "n_samples"), (2 ** 64, 1, "n_samples")):
        with pytest.raises((OverflowError, TypeError)) as info:
            random(n, seed, env=env)
        assert info.value.__notes__ == [f"while processing '{param}'"]
    with pytest.raises(MemoryError):
        random(2 ** 64 - 1, 1, env=env)


# ---- joining ----

def build(samples, env, energies=None, timing=None, sense=None, constraints=None):
    return PySolution(samples, None, energies, None, None, constraints, None, timing, sense, env, None, None)


@pytest.fixture
def xy(env):
    return PyVariable("x", B, env=env), PyVariable("y", I, env=env)


def test_from_many_joins_by_name(env, xy):
    first = build([{"x": 1, "y": 2}, {"x": 0, "y": 2}], env, energies=[1.0, 2.0], timing=PyTiming(1.5),
                  constraints=[{"c": True, "d": True}, {"c": False, "d": True}])
    second = PySolution([{"y": 2, "x": 1}], [3], [9.0], None, None, [{"c": True}], None, PyTiming(2.0), None, None,
                        [I, B], None)
    got = solution_parts(PySolution.from_many([first, Holder(_s=second)], None, None))
    assert got["columns"] == {"x": [1.0, 0.0], "y": [2.0, 2.0]} and got["counts"] == [4, 1]
    assert got["raw_energies"] == [1.0, 2.0]  # the first occurrence keeps its own
    assert got["constraints"] == {"c": [True, False]}  # "d" is not in every solution
    assert got["timing"][0] == 3.5
    twice = solution_parts(PySolution.from_many([first, first], None, None))
    assert twice["counts"] == [2, 2]


def test_from_many_empty_and_evaluated(env, xy):
    x, y = xy
    m = PyModel("m", PySense.Min, env)
    m.objective = x + y
    empty = solution_parts(PySolution.from_many([], m, 5.0))
    assert (empty["columns"], empty["counts"], empty["sense"], empty["timing"]) == ({}, [], "Minimize", None)
    one = build([{"x": 1, "y": 2}], env)
    assert solution_parts(PySolution.from_many([one], m, None))["obj_values"] == [3.0]


def plain(samples, vtypes, sense=None):
    return PySolution(samples, None, None, None, None, None, None, None, sense, None, vtypes, None)


@pytest.mark.parametrize("second, error, text", [
    (plain([{"z": 1}], [B], PySense.Max), PyUnsupportedOperationError,
     "unsupported operation: solutions with different sense cannot be merged."),
    (plain([{"x": 1, "z": 1}], [B, B]), PyUnsupportedOperationError,
     "unsupported operation: solutions with different variables cannot be merged."),
    (plain([{"y": 1, "x": 1}], [S, B]), PySampleColCreationError, "invalid data type: spin"),
])
def test_from_many_refusals(second, error, text):
    first = plain([{"x": 1, "y": 1}], [B, I])
    before = solution_parts(first)
    with pytest.raises(error) as info:
        PySolution.from_many([first, second], None, None)
    assert str(info.value) == text
    assert solution_parts(first) == before


def test_from_many_arguments():
    for value in ("ab", [1]):
        with pytest.raises(TypeError) as info:
            PySolution.from_many(value, None, None)
        assert info.value.__notes__ == ["while processing 'solutions'"]
