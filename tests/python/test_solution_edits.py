"""Column edits of solutions, their encoding, and evaluation on solutions."""
import numpy as np
import pytest

from _ov import (PyDecodeError, PyEnvironment, PyEvaluationError, PyModel, PySampleIncompatibleVtypeError,
                 PySampleIncorrectLengthError, PySense, PySolution, PyTiming, PyVariable, PyVariableNotExistingError,
                 PyVtype)
from _ov_testing import solution_parts
from support import REMOVAL_ORDERS, Holder

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


def plain(samples, vtypes, **kw):
    return PySolution(samples, kw.get("counts"), kw.get("energies"), None, None, None, None, kw.get("timing"), None,
                      None, vtypes, None)


@pytest.fixture
def sol():
    return plain([{"a": 1, "b": 2.5}, {"a": 0, "b": 1.0}], [B, R], energies=[1.0, 2.0])


def kinds(solution):
    return solution_parts(solution)["kinds"]


def test_add_var_builds_or_replaces_in_place(sol, env):
    sol.add_var("q", [0.0, 1.0], None)
    assert kinds(sol) == {"a": "binary", "b": "real", "q": "binary"}
    sol.add_var("a", [-1.0, 1.0], S)
    assert kinds(sol) == {"a": "spin", "b": "real", "q": "binary"}
    assert solution_parts(sol)["columns"]["a"] == [-1.0, 1.0]
    spin = PyVariable("s", S, env=env)
    sol.add_var(spin, [1.0, -1.0], R)  # the variable's own vtype wins
    assert kinds(sol)["s"] == "spin"
    sol.add_var("n", [1.0, 1.0], PyVtype.InvertedBinary)
    sol.add_var(~PyVariable("x", B, env=env), [1.0, 1.0], None)
    assert "n" not in kinds(sol) and "~x" not in kinds(sol)


@pytest.mark.parametrize("data, error, text", [
    ([0.0, 2.0], PySampleIncompatibleVtypeError, "sample contains incompatible variable assignments"),
    ([0.0], PySampleIncorrectLengthError, "sample incorrect length: variable 'a' has 1 values, expected 2"),
])
def test_add_var_refusals_change_nothing(sol, data, error, text):
    before = solution_parts(sol)
    with pytest.raises(error) as info:
        sol.add_var("a", data, None)
    assert str(info.value) == text
    assert solution_parts(sol) == before


def test_add_var_on_a_solution_without_columns_counts_samples():
    counted = plain([], None)
    with pytest.raises(PySampleIncorrectLengthError):
        counted.add_var("x", [1.0], None)
    counted.add_var("x", [], None)
    assert kinds(counted) == {"x": "binary"}


def test_add_vars_walks_the_shortest(sol):
    sol.add_vars(["c", "d", "e"], [[1.0, 0.0], [0.0, 0.0]], None)
    assert list(kinds(sol)) == ["a", "b", "c", "d"]
    with pytest.raises(PySampleIncompatibleVtypeError):
        sol.add_vars(["f", "g"], [[3.0, 4.0], [0.5, 0.5]], [I, None])
    assert kinds(sol)["f"] == "integer" and "g" not in kinds(sol)


def test_remove_vars_keep_everything_else(sol):
    sol.remove_var("nope")
    sol.remove_vars(["a", "missing"])
    parts = solution_parts(sol)
    assert list(parts["columns"]) == ["b"] and parts["counts"] == [1, 1] and parts["raw_energies"] == [1.0, 2.0]


def test_column_removals_keep_the_order_of_the_rest():
    names = [f"v{i}" for i in range(40)]
    s = plain([dict.fromkeys(names, 1)], [B] * len(names))
    s.remove_vars(["v4", "v0", "missing", "v2", "v0"] + names[10:30])
    for n in names[1:10:2]:  # one at a time, from the front
        s.remove_var(n)
    assert list(solution_parts(s)["columns"]) == ["v6", "v8"] + names[30:]


@pytest.mark.parametrize("order", REMOVAL_ORDERS)
def test_removing_columns_one_by_one_keeps_order_and_values(order):
    n = 70
    s = plain([{f"v{i}": i % 2 for i in range(n)}, {f"v{i}": 1 - i % 2 for i in range(n)}], [B] * n)
    left = list(range(n))
    for at in REMOVAL_ORDERS[order](n):
        s.remove_var(f"v{left.pop(at)}")
        assert solution_parts(s)["columns"] == {f"v{i}": [i % 2, 1 - i % 2] for i in left}
        assert list(solution_parts(s)["columns"]) == [f"v{i}" for i in left]


@pytest.mark.parametrize("call, param", [
    (lambda s: s.add_var(1, [1.0, 1.0], None), "var"),
    (lambda s: s.add_var("q", "10", None), "data"),
    (lambda s: s.add_var("q", [1.0, 1.0], "Binary"), "vtype"),
    (lambda s: s.add_vars("qr", [[1.0, 1.0]], None), "vars"),
    (lambda s: s.add_vars(["q"], [[1.0, 1.0]], ["Binary"]), "vtypes"),
    (lambda s: s.remove_vars([3]), "vars"),
])
def test_edit_argument_errors(sol, call, param):
    before = solution_parts(sol)
    with pytest.raises(TypeError) as info:
        call(sol)
    assert info.value.__notes__ == [f"while processing '{param}'"]
    assert solution_parts(sol) == before


# ---- encoding ----

def test_encode_options_and_round_trip(sol):
    assert sol.encode() == sol.encode(True) == sol.encode(True, 3) == sol.serialize(level=None)
    assert sol.encode(compress=None) == sol.encode(False) == sol.encode(False, 99)
    for blob in (sol.encode(), sol.encode(False)):
        assert solution_parts(PySolution.decode(blob)) == solution_parts(sol)
        assert solution_parts(PySolution.deserialize(blob)) == solution_parts(sol)

    class Sub(PySolution):
        pass

    assert type(Sub.decode(sol.encode())) is PySolution


def test_timed_solution_round_trips():
    timing = PyTiming.from_dict({"t": [0.5, 0.25]}, 2.0)
    s = plain([{"x": 1}], [B], timing=timing)
    assert solution_parts(PySolution.decode(s.encode()))["timing"] == solution_parts(s)["timing"]


@pytest.mark.parametrize("call, error, param", [
    (lambda s: s.encode(1), TypeError, "compress"),
    (lambda s: s.encode(True, 2 ** 31), OverflowError, "level"),
    (lambda s: PySolution.decode(bytearray(b"")), TypeError, "data"),
])
def test_codec_argument_errors(sol, call, error, param):
    with pytest.raises(error) as info:
        call(sol)
    assert info.value.__notes__ == [f"while processing '{param}'"]


def test_decode_failures():
    with pytest.raises(OSError):
        PySolution.decode(b"\x08\x01\x12\x04\x08\x01\x12\x00")  # compressed flag set, no zstd frame
    plain_blob = plain([{"x": 1}], [B]).encode(False)
    assert plain_blob.hex() == "0801121c121a08011201781a084d696e696d697a652a01003201013801620101"
    with pytest.raises(PyDecodeError, match="^decoding failed: invalid sample type 7 for column 'x'$"):
        PySolution.decode(bytes.fromhex(plain_blob.hex().replace("2a0100", "2a0107")))


# ---- evaluation on solutions ----

@pytest.fixture
def model(env):
    x, y = PyVariable("x", B, env=env), PyVariable("y", I, env=env, lower=0, upper=3)
    m = PyModel("m", PySense.Max, env)
    m.objective = 2 * x + y
    return m


def test_model_evaluate(env, model):
    s = PySolution([{"x": 1, "y": 2}, {"x": 0, "y": 5}], None, [7.0, 8.0], None, None, None, None, None, None, env,
                   None, None)
    got = solution_parts(model.evaluate(Holder(_s=s)))
    assert got["obj_values"] == [4.0, 5.0] and got["raw_energies"] == [7.0, 8.0]
    assert got["variable_bounds"] == {"x": [True, True], "y": [True, False]} and got["feasible"] == [True, False]
    assert got["sense"] == "Minimize"  # the solution's, not the model's
    assert solution_parts(s)["obj_values"] is None
    assert model.evaluate.__doc__.startswith("Evaluate the model against a full solution")
    with pytest.raises(TypeError, match="Expected \\(Py\\)Solution"):
        model.evaluate(3)
    with pytest.raises(PyEvaluationError, match="variable 'y' is not contained in sample"):
        model.evaluate(plain([{"x": 1}], [B]))


def test_expression_evaluate(env):
    x, y = PyVariable("x", B, env=env), PyVariable("y", R, env=env)
    s = PySolution([{"x": 1, "y": 2.5}, {"x": 0, "y": -1.0}], None, None, None, None, None, None, None, None, env,
                   None, None)
    values = (3 * x + y).evaluate(s)
    assert values.dtype == np.float64 and values.tolist() == [5.5, -1.0]
    assert (3 * x).evaluate(plain([], None)).shape == (0,)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: y$"):
        (x + y).evaluate(plain([{"x": 1}], [B]))
