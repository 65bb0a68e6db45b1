"""The static constructors of solutions: from dictionaries, arrays and bit-string counts."""
import numpy as np
import pytest

from _ov import (PyEnvironment, PyEvaluationError, PyInvalidToleranceError, PyModel, PyNoActiveEnvironmentFoundError,
                 PySampleIncompatibleVtypeError, PySampleIncorrectLengthError, PySampleUnexpectedVariableError,
                 PySense, PySolution, PyTiming, PyTranslationError, PyVariable, PyVtype)
from _ov_testing import solution_parts
from support import Holder

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


@pytest.fixture
def xyz(env):
    return PyVariable("x", B, env=env), PyVariable("y", S, env=env), PyVariable("z", I, env=env)


def from_dict(data, env=None, model=None, timing=None, counts=None, sense=None, energy=None, tol=None):
    return PySolution.from_dict(data, env, model, timing, counts, sense, energy, tol)


def from_dicts(data, env=None, model=None, timing=None, counts=None, sense=None, energies=None, tol=None):
    return PySolution.from_dicts(data, env, model, timing, counts, sense, energies, tol)


def from_arrays(data, variables=None, env=None, model=None, timing=None, counts=None, sense=None, energies=None,
                tol=None):
    return PySolution.from_arrays(data, variables, env, model, timing, counts, sense, energies, tol)


def from_counts(data, env=None, model=None, timing=None, sense=None, bit_order="LTR", energies=None, var_order=None,
                tol=None):
    return PySolution.from_counts(data, env, model, timing, sense, bit_order, energies, var_order, tol)


def columns(solution):
    return solution_parts(solution)["columns"]


def test_signatures():
    assert PySolution.from_dict.__text_signature__ == "(data, env, model, timing, counts, sense, energy, tol)"
    assert PySolution.from_dicts.__text_signature__ == "(data, env, model, timing, counts, sense, energies, tol)"
    assert PySolution.from_arrays.__text_signature__ == \
        "(data, variables, env, model, timing, counts, sense, energies, tol)"
    assert PySolution.from_counts.__text_signature__ == \
        "(data, env, model, timing, sense, bit_order, energies, var_order, tol)"


# ---- the common frame ----

@pytest.fixture
def model(env, xyz):
    x, y, z = xyz
    m = PyModel("m", PySense.Max, env)
    m.objective = x + z
    return m


@pytest.mark.parametrize("build", [
    lambda env, m: from_dict({}, env=env, model=m, sense=PySense.Min),
    lambda env, m: from_dicts([], env=env, model=m, sense=PySense.Min),
    lambda env, m: from_arrays(np.zeros((0, 0)), env=env, model=m, sense=PySense.Min),
    lambda env, m: from_counts({}, env=env, model=m, sense=PySense.Min),
])
def test_env_and_model_before_sense_and_model(env, model, build):
    with pytest.raises(ValueError, match=r"^either `env` or `model` has to be `None`$"):
        build(env, model)
    with pytest.raises(ValueError, match=r"^either `sense` or `model` has to be `None`$"):
        build(None, model)


def test_environment_and_sense_choice(env, xyz, model):
    with pytest.raises(PyNoActiveEnvironmentFoundError):
        from_dict({"x": 1})
    with env:
        assert solution_parts(from_dict({"x": 1}))["sense"] == "Minimize"
    evaluated = solution_parts(from_dict({"x": 1, "y": 1, "z": 3}, model=model, energy=3.5))
    assert evaluated["sense"] == "Maximize"
    assert evaluated["raw_energies"] == [3.5] and evaluated["obj_values"] == [4.0]
    assert evaluated["feasible"] == [True]
    # The model passed in is a copy: a model held by `_m` works the same.
    assert solution_parts(from_dict({"x": 1, "y": 1, "z": 3}, model=Holder(_m=model)))["obj_values"] == [4.0]
    with pytest.raises(PyEvaluationError, match="variable 'z' is not contained in sample"):
        from_dict({"x": 1}, model=model)


def test_timing_is_copied(env, xyz):
    timing = PyTiming(1.5)
    s = from_dict({"x": 1}, env=env, timing=timing)
    timing["later"] = 2.0
    assert solution_parts(s)["timing"] == (1.5, {}, None)


@pytest.mark.parametrize("vtype, value, stored", [
    (B, 0.9999999, 1.0), (B, -0.0000001, 0.0), (B, 0.5, None), (S, -1.0, -1.0), (S, 0.0, None),
    (I, 3.0000000001, 3.0), (I, 2.0 ** 63, None), (R, float("inf"), float("inf")),
])
def test_value_conversion(env, vtype, value, stored):
    PyVariable("v", vtype, env=env, lower=None, upper=None) if vtype is I else PyVariable("v", vtype, env=env)
    if stored is None:
        with pytest.raises(PySampleIncompatibleVtypeError, match="^sample contains incompatible variable assignments$"):
            from_dict({"v": value}, env=env)
    else:
        assert columns(from_dict({"v": value}, env=env)) == {"v": [stored]}


def test_tolerance_is_checked_where_used(env, xyz):
    PyVariable("r", R, env=env)
    assert columns(from_dict({"r": 0.5}, env=env, tol=2.0)) == {"r": [0.5]}
    with pytest.raises(PyInvalidToleranceError, match=r"^invalid tolerance: tol must be in \[0.0, 1.0\).$"):
        from_dict({"x": 0.0}, env=env, tol=2.0)


# ---- dictionaries ----

def test_from_dict_columns_follow_the_environment(env):
    a, b, c = (PyVariable(n, B, env=env) for n in "abc")
    s = solution_parts(from_dict({c: 1, "a": 0}, env=env, counts=0))
    assert s["columns"] == {"a": [0.0], "c": [1.0]} and s["counts"] == [0]
    assert solution_parts(from_dict({}, env=env))["counts"] == [1]


def test_from_dicts_merges_and_keeps_lists(env, xyz, model):
    s = solution_parts(from_dicts([{"x": 1}, {"x": 1}, {"x": 0}], env=env, energies=[1.0, 2.0, 3.0]))
    assert s["columns"] == {"x": [1.0, 0.0]} and s["counts"] == [2, 1] and s["raw_energies"] == [1.0, 3.0]
    empty = solution_parts(from_dicts([], model=model, counts=[1, 2], energies=[1.0]))
    assert (empty["columns"], empty["counts"], empty["raw_energies"], empty["obj_values"]) == ({}, [], None, None)


def test_a_variable_of_another_environment_counts_by_name(env, xyz):
    other = PyVariable("x", B, env=PyEnvironment())
    assert columns(from_dict({other: 1}, env=env)) == {"x": [1.0]}


@pytest.mark.parametrize("data, error, text", [
    ([{"x": 1, "y": 1}, {"x": 1}], PySampleIncorrectLengthError, "sample incorrect length: expected 2, is 1"),
    ([{"x": 1}, {"z": 1}], PySampleUnexpectedVariableError, "sample contains unexpected variable: z"),
    ([{"x": 1, "ghost": 1}], PySampleUnexpectedVariableError, "sample contains unexpected variable: ghost"),
    ([{"ghost": 1, "~x": 1}], PySampleUnexpectedVariableError,
     "sample contains unexpected variable: cannot set values for inverted binary variables directly. "
     "Value is determined based on it's counterpart '~x'"),
    ([{"x": 1}, {"x": 0}], ValueError, "counts length does not match number of samples."),
])
def test_from_dicts_errors(env, xyz, data, error, text):
    ~xyz[0]
    counts = [1] if error is ValueError else None
    with pytest.raises(error) as info:
        from_dicts(data, env=env, counts=counts)
    assert str(info.value) == text


def test_from_dicts_refuses_a_variable_named_twice(env, xyz):
    x = xyz[0]
    with pytest.raises(PySampleIncorrectLengthError, match="^sample incorrect length: variable 'x' named twice$"):
        from_dicts([{"x": 1, x: 1}], env=env)


# ---- arrays ----

def test_from_arrays_reads_any_layout(env, xyz):
    values = np.array([[1.0, -1.0, 7.0], [0.0, 1.0, -2.0], [1.0, -1.0, 7.0]])
    expected = {"x": [1.0, 0.0], "y": [-1.0, 1.0], "z": [7.0, -2.0]}
    # Rows 0 and 2 are equal, so reversed rows give the same solution.
    for data in (values, np.asfortranarray(values), values.T.copy().T, values[::-1], values[:, ::-1][:, ::-1]):
        got = solution_parts(from_arrays(data, env=env))
        assert got["columns"] == expected and got["counts"] == [2, 1]
    unaligned = np.frombuffer(b"\0" + values.tobytes(), dtype=np.float64, offset=1).reshape(3, 3)
    assert columns(from_arrays(unaligned, env=env)) == expected


def bits(values):
    return np.array(values, dtype=np.float64).view(np.uint64).tolist()


@pytest.fixture
def wide(env):
    """37 variables (more than two tiles of columns, mixed kinds) under a
    quadratic objective and a constraint, and 60 rows with repeats, -0.0,
    values within the tolerance and NaNs of several payloads in a real column."""
    kinds = [B] * 30 + [S, S, I, R, B, B, B]
    xs = [PyVariable(f"v{i}", k, env=env, lower=None, upper=None) if k in (I, R) else PyVariable(f"v{i}", k, env=env)
          for i, k in enumerate(kinds)]
    m = PyModel("wide", PySense.Min, env)
    m.objective = sum((0.1 * (i + 1) * v for i, v in enumerate(xs)), 0.3) + sum(
        (1.7 * xs[i] * xs[(i * 7 + 3) % 37] for i in range(37) if i != (i * 7 + 3) % 37), 0.0)
    m.add_constraint(sum(xs[:20], 0.0) <= 9.0, "c")
    rng = np.random.default_rng(5)
    data = (rng.random((60, 37)) < 0.5).astype(float)
    data[:, 30:32] = np.where(data[:, 30:32] > 0, 1.0, -1.0)
    data[:, 32] = rng.integers(-4, 5, 60)
    data[:, 33] = rng.normal(size=60)
    data[10:20] = data[0]
    data[3, 4], data[5, 6], data[7, 8] = -0.0, 0.9999999, 1e-9
    data[11, 33] = -0.0
    data[12, 33] = data[13, 33] = np.float64(np.nan)
    data[14, 33] = np.array([0x7FF8000000000123], dtype=np.uint64).view(np.float64)[0]
    return env, xs, m, data


def test_from_arrays_of_wide_arrays_match_the_dictionaries(wide):
    env, xs, m, data = wide
    names = [f"v{i}" for i in range(37)]
    expected = solution_parts(from_dicts([dict(zip(names, row.tolist())) for row in data], model=m))
    keys = ("counts", "feasible", "constraints", "variable_bounds")
    for layout in (data, np.asfortranarray(data), data[:, ::-1][:, ::-1], data.T.copy().T):
        got = solution_parts(from_arrays(layout, model=m))
        assert {k: got[k] for k in keys} == {k: expected[k] for k in keys}
        assert bits(got["obj_values"]) == bits(expected["obj_values"])
        assert {n: bits(v) for n, v in got["columns"].items()} == {n: bits(v) for n, v in expected["columns"].items()}
    # Named in another order than the environment's.
    got = solution_parts(from_arrays(np.ascontiguousarray(data[:, ::-1]), xs[::-1], model=m))
    assert bits(got["obj_values"]) == bits(expected["obj_values"]) and got["counts"] == expected["counts"]
    # Large enough to be filled on several threads: every copy merges into its first row.
    got = solution_parts(from_arrays(np.tile(data, (500, 1)), model=m))
    assert got["counts"] == [500 * c for c in expected["counts"]]
    assert bits(got["obj_values"]) == bits(expected["obj_values"]) and got["constraints"] == expected["constraints"]
    assert {n: bits(v) for n, v in got["columns"].items()} == {n: bits(v) for n, v in expected["columns"].items()}


@pytest.mark.parametrize("rows", [1, 500])
@pytest.mark.parametrize("bad, ghost, error", [
    (3, 20, PySampleIncompatibleVtypeError), (20, 3, PySampleUnexpectedVariableError),
    (35, 36, PySampleIncompatibleVtypeError), (36, 35, PySampleUnexpectedVariableError),
    (3, 35, PySampleIncompatibleVtypeError), (35, 3, PySampleUnexpectedVariableError),
])
def test_from_arrays_reports_the_first_faulty_array_column(wide, rows, bad, ghost, error):
    env, xs, m, data = wide
    names = [f"v{i}" for i in range(37)]
    names[ghost] = "ghost"
    data = np.tile(data, (rows, 1))
    data[-20, bad] = 0.5
    with pytest.raises(error):
        from_arrays(data, names, env=env)


def test_from_arrays_names_choose_the_columns(env, xyz):
    x, y, z = xyz
    data = np.array([[-1.0, 1.0]])
    assert columns(from_arrays(data, [y, "x"], env=env)) == {"x": [1.0], "y": [-1.0]}
    assert columns(from_arrays(np.zeros((0, 3)), env=env)) == {"x": [], "y": [], "z": []}


@pytest.mark.parametrize("data", [
    np.zeros((2, 2), dtype=np.int64), np.zeros((2, 2), dtype=np.float32), np.zeros(2), np.zeros((1, 1, 1)),
    [[0.0, 1.0]], np.zeros((2, 2), dtype=">f8"),
])
def test_from_arrays_refuses_other_arrays(env, data):
    with pytest.raises(TypeError) as info:
        from_arrays(data, env=env)
    assert info.value.__notes__ == ["while processing 'data'"]


@pytest.mark.parametrize("variables, data, error, text", [
    (["x", "ghost"], [[1.0, 1.0]], PySampleUnexpectedVariableError, "sample contains unexpected variable: ghost"),
    (["x", "x"], [[1.0, 1.0]], PySampleIncorrectLengthError, "sample incorrect length: variable 'x' named twice"),
    (["x"], [[1.0, 1.0]], PySampleIncorrectLengthError, "sample incorrect length: expected 1, is 2"),
    (None, [[1.0, 1.0]], PySampleIncorrectLengthError, "sample incorrect length: expected 3, is 2"),
    (["x", "~x"], [[1.0, 1.0]], PySampleUnexpectedVariableError,
     "sample contains unexpected variable: cannot set values for inverted binary variables directly. "
     "Value is determined based on it's counterpart '~x'"),
    (["x", "y"], [[1.0, 0.5]], PySampleIncompatibleVtypeError, "sample contains incompatible variable assignments"),
])
def test_from_arrays_errors(env, xyz, variables, data, error, text):
    ~xyz[0]
    with pytest.raises(error) as info:
        from_arrays(np.array(data), variables, env=env)
    assert str(info.value) == text


def test_from_arrays_names_every_non_inverted_variable(env, xyz):
    ~xyz[0]
    assert list(columns(from_arrays(np.array([[1.0, 1.0, 3.0]]), env=env))) == ["x", "y", "z"]
    with pytest.raises(ValueError, match="^energies length does not match number of samples.$"):
        from_arrays(np.array([[1.0, 1.0, 3.0]]), env=env, energies=[1.0, 2.0])


class Resizing:
    """Grows `data` in place (a new buffer) when converted: as a count, a float or a variable holder."""

    def __init__(self, data, shape, value=None):
        self.data, self.shape, self.value = data, shape, value

    def _resize(self):
        self.data.resize(self.shape, refcheck=False)

    def __index__(self):
        self._resize()
        return self.value

    def __float__(self):
        self._resize()
        return self.value

    @property
    def _v(self):
        self._resize()
        return self.value


@pytest.mark.parametrize("args", [
    lambda data, x: {"counts": [Resizing(data, (2, 1), 1), 1]},
    lambda data, x: {"energies": [Resizing(data, (2, 1), 0.5), 1.5]},
    lambda data, x: {"tol": Resizing(data, (2, 1), 0.0)},
    lambda data, x: {"variables": [Resizing(data, (2, 1), x)]},
])
def test_from_arrays_reads_the_array_as_it_stands_after_every_conversion(env, args):
    x = PyVariable("x", B, env=env)
    data = np.array([[1.0]])
    got = solution_parts(from_arrays(data, env=env, **args(data, x)))
    assert got["columns"] == {"x": [1.0, 0.0]} and got["counts"] == [1, 1]


def test_from_arrays_after_the_array_shrank_to_nothing(env, xyz):
    data = np.array([[1.0, 0.0, 2.0]])
    with pytest.raises(PySampleIncorrectLengthError, match="^sample incorrect length: expected 3, is 0$"):
        from_arrays(data, env=env, tol=Resizing(data, (0, 0), 0.0))


# ---- bit-string counts ----

@pytest.fixture
def ab(env):
    return PyVariable("a", B, env=env), PyVariable("b", S, env=env)


@pytest.mark.parametrize("bit_order, var_order, a, b", [
    ("LTR", None, 0.0, -1.0), ("RTL", None, 1.0, 1.0), ("LTR", ["b", "a"], 1.0, 1.0),
])
def test_from_counts_reading(env, ab, bit_order, var_order, a, b):
    s = solution_parts(from_counts({"01": 3}, env=env, bit_order=bit_order, var_order=var_order))
    assert s["columns"] == {"a": [a], "b": [b]} and s["counts"] == [3]


@pytest.mark.parametrize("data, var_order, bit_order, error, text", [
    ({"01": 1}, ["a", "ghost"], "ltr", PySampleUnexpectedVariableError, "sample contains unexpected variable: ghost"),
    ({"01": 1}, None, "ltr", PyTranslationError,
     "translation error: solution contains reference to non-binary or non-spin variables."),
    ({}, ["a", "b"], "ltr", PyTranslationError, "translation error: `bit_order` must be 'RTL' or 'LTR'."),
    ({"01": 1, "011": 1}, ["a", "b"], "LTR", PySampleIncorrectLengthError,
     "sample incorrect length: sample at index '1' has an unexpected length"),
    ({"0\u00e9": 1}, ["a", "b"], "LTR", PySampleIncorrectLengthError,
     "sample incorrect length: sample at index '0' has an unexpected length"),
    ({"0a": 1}, ["a", "b"], "LTR", PyTranslationError, "translation error: unexpected char in bitstring."),
    ({"01": 1}, ["a", "a"], "LTR", PySampleIncorrectLengthError, "sample incorrect length: variable 'a' named twice"),
])
def test_from_counts_errors(env, ab, data, var_order, bit_order, error, text):
    PyVariable("n", I, env=env)
    with pytest.raises(error) as info:
        from_counts(data, env=env, bit_order=bit_order, var_order=var_order)
    assert str(info.value) == text


def test_from_counts_arguments(env, ab):
    assert columns(from_counts({}, env=env)) == {"a": [], "b": []}
    assert columns(from_counts({"0": 1}, env=env, var_order=["b"], tol=5.0)) == {"b": [1.0]}
    with pytest.raises(ValueError, match="^energies length does not match number of samples.$"):
        from_counts({"01": 1, "10": 1}, env=env, energies=[1.0])
    for data, param in (({"01": -1}, "data"), ({1: 1}, "data"), ("01", "data")):
        with pytest.raises((TypeError, OverflowError)) as info:
            from_counts(data, env=env)
        assert info.value.__notes__ == [f"while processing '{param}'"]
    with pytest.raises(TypeError) as info:
        from_counts({"01": 1}, env=env, var_order="ab")
    assert info.value.__notes__ == ["while processing 'var_order'"]


# ---- samples over no variables ----

def emptied(env):
    x = PyVariable("x", B, env=env)
    s = from_dicts([{x: 0}, {x: 1}], env=env, energies=[1.0, 2.0])
    s.remove_var(x)
    return s


# Each build over an environment without variables (but remove_var's), and the
# counts it gives.
NO_VARIABLES = {
    "parts": (lambda env: PySolution([{}], None, None, None, [False], [{"c": False}], None, None, None, env, None, None),
              [1]),
    "parts, counted": (lambda env: PySolution([{}, {}], [2, 3], [1.0, 2.0], [0.5, 0.25], None, None, None, None, None,
                                              env, None, None), [2, 3]),
    "from_dict": (lambda env: from_dict({}, env=env, counts=4, energy=1.5), [4]),
    "from_dicts": (lambda env: from_dicts([{}, {}], env=env), [1, 1]),
    "from_arrays": (lambda env: from_arrays(np.zeros((3, 0)), env=env), [1, 1, 1]),
    "from_counts": (lambda env: from_counts({"": 3}, env=env), [3]),
    "from_random": (lambda env: PySolution.from_random(2, 1, env, None, None, None), [1, 1]),
    "from_many": (lambda env: PySolution.from_many([from_dicts([{}], env=env), from_dicts([{}, {}], env=env)],
                                                   None, None), [1, 1, 1]),
    "remove_var": (emptied, [1, 1]),
}


@pytest.mark.parametrize("build", NO_VARIABLES)
def test_samples_over_no_variables_are_held_everywhere(env, build):
    make, counts = NO_VARIABLES[build]
    s = make(env)
    n = len(counts)
    assert len(s) == n and s.counts.tolist() == counts and s.variable_names == []
    assert [str(r) for r in s] == ["[]"] * n and str(s[n - 1]) == "[]" and s[n - 1].counts == counts[-1]
    with pytest.raises(IndexError, match=f"^Index {n} out of bounds$"):
        s[n]
    assert len(s.samples) == n and s.samples.tolist() == [[]] * n and s.samples[0].to_dict() == {}
    assert f"samples=[{', '.join(['[]'] * n)}]" in repr(s) and f"\nUnique samples: {n}\n" in str(s)
    back = PySolution.decode(s.encode())
    if s.runtime is not None:
        back.runtime = s.runtime  # start and end go through seconds
    assert back == s and solution_parts(back) == solution_parts(s)
    m = PyModel("m", PySense.Min, env)
    m.objective = 5
    evaluated = m.evaluate(s)
    assert evaluated.obj_values.tolist() == [5.0] * n and len(evaluated.best()) == n
    assert evaluated.filter(lambda r: True) == evaluated and len(evaluated.filter(lambda r: False)) == 0


def test_a_model_over_no_variables_evaluates_its_one_sample(env):
    m = PyModel("m", PySense.Min, env)
    m.objective = 5
    s = from_dict({}, model=m)
    assert s.obj_values.tolist() == [5.0] and s.counts.tolist() == [1] and s[0].feasible
