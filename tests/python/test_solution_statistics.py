import math

import numpy as np
import pytest

from _ov import PyComputationError, PyEnvironment, PyModel, PySense, PySolution, PyTiming, PyValueSource, PyVariable, PyVtype
from solution_parts import BIN, INT, REAL, mixed, solution

Raw, Obj = PyValueSource.Raw, PyValueSource.Obj
EPS = 2.0**-52
NEG_NAN = math.copysign(math.nan, -1.0)  # below every number in the total order


def values(obj, counts=None, **kw):
    counts = counts if counts is not None else [1] * len(obj)
    return solution([("x", REAL, [float(i) for i in range(len(obj))])], counts, obj=obj, raw=obj, **kw)


# ---- statistics ----

def test_value_statistics():
    s = values([1.0, 3.0], counts=[1, 3])
    assert s.expectation_value(Obj) == s.expectation_value(value_toggle=Raw) == 2.5
    assert s.temperature_weighted(0, Obj) == s.temperature_weighted(-0.0, Raw) == 2.5
    assert s.cvar(1.0, Obj) == 2.0 and s.cvar(1e-300, Obj) == 1.0 and s.cvar(np.float64(0.5), Obj) == 1.0
    assert math.isnan(values([1000.0, 1001.0]).temperature_weighted(1000, Obj))
    assert math.isnan(values([3.0, math.nan, 1.0]).cvar(1.0, Obj))
    assert values([3.0, math.nan, 1.0]).cvar(2 / 3, Obj) == 2.0
    empty = values([])
    assert all(math.isnan(x) for x in [empty.expectation_value(Obj), empty.temperature_weighted(1, Obj),
                                       empty.cvar(0.5, Obj)])
    assert math.isnan(values([1.0, 2.0], counts=[0, 0]).expectation_value(Obj))
    assert values([1.0, 3.0, 100.0], counts=[1, 3]).expectation_value(Obj) == 2.5
    assert [f.__text_signature__ for f in [PySolution.expectation_value, PySolution.temperature_weighted,
                                           PySolution.cvar, PySolution.best]] == [
        "($self, value_toggle)", "($self, beta, value_toggle)", "($self, alpha, value_toggle)", "($self)"]


@pytest.mark.parametrize("call, text", [
    (lambda s: s.temperature_weighted(-1, Obj), "beta needs to be >= 0, is -1"),
    (lambda s: s.temperature_weighted(math.inf, Obj), "beta needs to be >= 0, is inf"),
    (lambda s: s.cvar(0, Obj), "alpha not in (0, 1], is 0"),
    (lambda s: s.cvar(1.5, Obj), "alpha not in (0, 1], is 1.5"),
    (lambda s: s.expectation_value(Raw), "Field 'raw_energies' not evaluated."),
    (lambda s: s.cvar(0.5, Obj), "Field 'obj_values' not evaluated."),
    (lambda s: s.feasibility_ratio(), "feasible is not set."),
    (lambda s: s.highest_constraint_violation(), "constraints is not set."),
])
def test_statistic_errors(call, text):
    with pytest.raises(PyComputationError) as err:
        call(mixed())
    assert str(err.value) == "error during computation: " + text


def test_argument_conversion_comes_first():
    with pytest.raises(TypeError) as err:
        mixed().cvar("x", Obj)
    assert err.value.__notes__ == ["while processing 'alpha'"]
    with pytest.raises(TypeError) as err:
        mixed().cvar(5, "Obj")
    assert err.value.__notes__ == ["while processing 'value_toggle'"]


def test_feasibility_and_violations():
    s = mixed(feasible=[True, False, True], constraints={"a": [False, True, True], "b": [True, False, False]})
    assert s.feasibility_ratio() == 6 / 9 and s.highest_constraint_violation() == "b"
    assert values([1.0, 2.0], counts=[1, 3], feasible=[True, False]).feasibility_ratio() == 0.25
    # The counts add up past 2^64 exactly.
    assert values([1.0, 2.0], counts=[2**64 - 1] * 2, feasible=[True, False]).feasibility_ratio() == 0.5
    assert mixed(constraints={"only": [True] * 3}).highest_constraint_violation() == "only"


@pytest.mark.parametrize("obj, feasible, sense, rows", [
    ([1.0, 1.0 + EPS, 0.5, 0.5], [True, True, False, True], PySense.Min, [3]),
    ([1.0, 1.0 + EPS, 0.5, 0.5], [True, True, False, True], PySense.Max, [0, 1]),
    ([1.0, 2.0], [False, False], PySense.Min, None),
    # A NaN of either sign decides nothing; all NaN: no best value, an empty list.
    ([math.nan, 2.0], [True, True], PySense.Max, [1]),
    ([NEG_NAN, 2.0, 3.0], [True, True, True], PySense.Min, [1]),
    ([3.0, NEG_NAN, 3.0], [True, True, True], PySense.Max, [0, 2]),
    ([NEG_NAN, math.nan, 1.0], [True, True, False], PySense.Min, []),
    ([], [], PySense.Min, None),
    # An infinite best value matches only an equal value.
    ([-math.inf, 1.0], [True, True], PySense.Min, [0]),
    ([-math.inf, -math.inf, -1.7976931348623157e308], [True, True, True], PySense.Min, [0, 1]),
    ([math.inf, 1.0], [True, True], PySense.Max, [0]),
    ([1.7976931348623157e308, math.inf], [True, True], PySense.Max, [1]),
])
def test_best(obj, feasible, sense, rows):
    s = values(obj, feasible=feasible, sense=sense)
    best = s.best()
    assert (None if best is None else [str(v) for v in best]) == (None if rows is None else [f"[{float(r)}]" for r in rows])
    assert mixed().best() is None


def test_best_passes_over_an_objective_without_a_value():
    env = PyEnvironment()
    a, b = PyVariable("a", PyVtype.Real, env=env), PyVariable("b", PyVtype.Real, env=env)
    for sense in (PySense.Min, PySense.Max):
        m = PyModel("m", sense, env)
        m.objective = a - b                    # inf - inf: NaN (with its sign bit set on most machines)
        s = PySolution.from_dicts([{a: math.inf, b: math.inf}, {a: 2.0, b: 1.0}], None, m, None, None, None, None,
                                  None)
        assert math.isnan(s.obj_values[0]) and s[0].feasible
        assert [str(v) for v in s.best()] == ["[2.0, 1.0]"]


def test_best_gives_live_views():
    s = values([2.0, 1.0], feasible=[True, True])
    (view,) = s.best()
    s.obj_values = np.array([2.0, 5.0])
    assert view.obj_value == 5.0


# ---- aggregation and filtering ----

def test_aggregate():
    s = solution([("x", BIN, [1, 1, 0]), ("y", BIN, [0, 0, 1])], [2, 3, 4], raw=[5.0, 6.0, 7.0],
                 obj=[1.0, 9.0, 2.0], feasible=[True, False, True], constraints={"c": [True, False, True]})
    a = s.aggregate()
    assert a.samples.tolist() == [[1, 0], [0, 1]] and a.counts.tolist() == [5, 4]
    assert a.raw_energies.tolist() == [5.0, 7.0] and a.obj_values.tolist() == [1.0, 2.0]
    assert [r.feasible for r in a] == [True, True] and [r.constraints for r in a] == [{"c": True}] * 2
    assert len(s) == 3
    distinct = mixed(raw=[1.0, 2.0, 3.0])
    assert distinct.aggregate() == distinct
    zeros = solution([("r", REAL, [0.0, -0.0, math.nan, math.nan])], [1, 1, 1, 1])
    assert zeros.aggregate().counts.tolist() == [1, 1, 2]
    nothing = solution([], [1, 2])
    assert nothing.aggregate() == nothing
    short = mixed(obj=[1.0])             # a list shorter than the samples
    assert short.aggregate().obj_values.tolist() == [1.0]


def test_aggregate_of_many_samples_matches_a_reference():
    # Enough samples for several blocks of the hashing and many repeats far
    # apart; a real column with NaN and -0.0 among its values.
    rng = np.random.default_rng(7)
    n = 9000
    bits = rng.integers(0, 2, (n, 3)).astype(float)
    real = rng.choice([0.0, -0.0, math.nan, 1.5], n)
    counts = rng.integers(1, 5, n).tolist()
    s = solution([("a", BIN, bits[:, 0]), ("b", BIN, bits[:, 1]), ("c", BIN, bits[:, 2]), ("r", REAL, real)],
                 counts)
    first, total = {}, {}
    for i in range(n):
        key = (*bits[i], "nan" if math.isnan(real[i]) else real[i].hex())
        first.setdefault(key, i)
        total[key] = total.get(key, 0) + counts[i]
    keep = sorted(first.values())
    a = s.aggregate()
    assert a.counts.tolist() == [total[k] for k in sorted(first, key=first.get)]
    got = np.array(a.samples.tolist())
    assert np.array_equal(got[:, :3], bits[keep]) and np.array_equal(got[:, 3], real[keep], equal_nan=True)
    assert [math.copysign(1, v) for v in got[:, 3]] == [math.copysign(1, v) for v in real[keep]]


def test_filter():
    t = PyTiming.from_dict({"qpu": 1.0}, 2.0)
    s = mixed(obj=[1.0, 2.0, 3.0], feasible=[True, False, True])
    s.runtime = t
    assert s.filter(lambda r: True) == s
    none = s.filter(f=lambda r: False)
    assert (len(none), none.variable_names, none.runtime.total) == (0, s.variable_names, 2.0)
    assert s.filter(lambda r: np.bool_(r.counts > 2)).counts.tolist() == [3, 4]
    kept = []
    assert len(s.filter(lambda r: kept.append(r) or True)) == 3
    s.obj_values = np.array([7.0, 8.0, 9.0])
    assert [r.obj_value for r in kept] == [1.0, 2.0, 3.0]       # the views saw a snapshot
    with pytest.raises(TypeError, match="^The parameter 'f' must be a callable$"):
        s.filter(42)


def test_filter_errors():
    calls = []

    def bad(r):
        calls.append(r)
        if len(calls) == 2:
            raise ValueError("bad")
        return True

    s = mixed()
    with pytest.raises(PyComputationError) as err:
        s.filter(bad)
    assert str(err.value) == "error during computation: ValueError: bad"
    assert type(err.value.__cause__) is ValueError and len(calls) == 2
    with pytest.raises(PyComputationError) as err:
        s.filter(lambda r: 1)
    assert str(err.value) == "error during computation: TypeError: 'int' object is not an instance of 'bool'"
    assert type(err.value.__cause__) is TypeError

    def writes(r):
        s.sense = PySense.Max          # the solution is borrowed while filter runs

    with pytest.raises(PyComputationError, match="RuntimeError: Already borrowed"):
        s.filter(writes)


def test_filter_feasible():
    s = mixed(obj=[1.0, 2.0, 3.0], feasible=[True, False, True])
    f = s.filter_feasible()
    assert f.counts.tolist() == [2, 4] and f.obj_values.tolist() == [1.0, 3.0]
    with pytest.raises(PyComputationError) as err:
        mixed().filter_feasible()
    assert str(err.value) == "error during computation: no feasible information on solution, evaluate first."
    with pytest.raises(PyComputationError, match="The mask's length does not match the number of samples"):
        mixed(feasible=[True]).filter_feasible()


# ---- printing ----

def test_print_matches_str():
    s = mixed(obj=[1.0, 2.0, 3.0])
    assert s.print("column", 80, 5, 10, 10, "after") == str(s)
    assert s.print(layout="row", max_line_len=5, max_col_len=1, max_lines=True, max_var_name_len=1,
                   show_metadata="hide")
    assert repr(s).startswith("Solution(samples=[[1, -1, 3, 2.5], ")
    assert PySolution.print.__text_signature__ == (
        "($self, layout, max_line_len, max_col_len, max_lines, max_var_name_len, show_metadata)")


MAX_COUNT = 2**64 - 1


@pytest.mark.parametrize("counts, total", [
    ([MAX_COUNT - 1, 1], "18446744073709551615"),
    ([MAX_COUNT, 5], "18446744073709551620"),
    ([2**63, 2**63], "18446744073709551616"),
    ([MAX_COUNT] * 4, "73786976294838206460"),
])
def test_texts_print_the_exact_total_of_the_counts(counts, total):
    env = PyEnvironment()
    with env:
        PyVariable("n", PyVtype.Integer, upper=9)
    # Distinct samples: equal ones would be merged, their counts with them.
    s = PySolution.from_dicts([{"n": i} for i in range(len(counts))], env, None, None, counts, None, None, None)
    assert s.counts.tolist() == counts
    footer = f"\n\nTotal samples: {total}\nUnique samples: {len(counts)}\nTotal variables: 1"
    assert str(s).endswith(footer) and s.print("row", 80, 5, 10, 10, "after").endswith(footer)
    samples = ", ".join(f"[{i}]" for i in range(len(counts)))
    assert repr(s) == (f"Solution(samples=[{samples}], obj_values=None, raw_energies=None, "
                       f"counts=[{', '.join(map(str, counts))}], constraints=[], variable_bounds=[], "
                       f"feasible=None, runtime=None, n_samples={total}, variable_names=[n], sense=Minimize)")


@pytest.mark.parametrize("mcl", [21846, 32766, 32767, 65535])
def test_row_layout_keeps_every_cell_at_any_width(mcl):
    # The label, each sample's cell padded to mcl, a blank before each cell;
    # the line budget is far beyond any sum of these widths.
    s = solution([("x", BIN, [0, 1])], [1, 1])
    first = s.print("row", 10**6, mcl, 10, 10, "hide").split("\n")[0]
    assert first.split() == ["x", "0", "1"]
    assert len(first) == 1 + 2 * (mcl + 1)


def test_nan_leaves_the_display_order_to_the_next_key():
    s = solution([("k", INT, [5, 6, 7])], [1, 1, 1], obj=[math.nan, 1.0, 0.0], raw=[3.0, math.nan, 1.0],
                 feasible=[True] * 3)
    assert [line.split()[0] for line in str(s).splitlines()[1:4]] == ["7", "5", "6"]


@pytest.mark.parametrize("args, error, text, note", [
    (("Row", 80, 5, 10, 10, "after"), ValueError, "Invalid spec 'Row'. Expected one of 'row', 'column'.", "layout"),
    ((1, 80, 5, 10, 10, "after"), TypeError, "'int' object is not an instance of 'str'", "layout"),
    (("row", 4, 5, 10, 10, "after"), ValueError, "`max_line_len needs` to be at least 5; actual value: 4", None),
    (("row", 80, 0, 10, 10, "after"), ValueError, "`max_col_len` needs to be at least 1; actual value: 0", None),
    (("row", 80, 5, 0, 10, "after"), ValueError, "`max_lines` needs to be at least 1; actual value: 0", None),
    (("row", 80, 5, 1, 0, "after"), ValueError, "`max_var_name_len` needs to be at least 1; actual value: 0", None),
    (("row", 80, 5, -1, 10, "after"), ValueError, "Expected a non-negative number, received: -1", "max_lines"),
    (("row", 80, 5, 1.5, 10, "after"), TypeError, None, "max_lines"),
    (("row", 4, 5, 10, 10, "middle"), ValueError,
     "Invalid spec 'middle'. Expected one of 'before', 'after', 'hide'.", "show_metadata"),
])
def test_print_errors(args, error, text, note):
    with pytest.raises(error) as err:
        mixed().print(*args)
    if text:
        assert str(err.value) == text
    assert getattr(err.value, "__notes__", None) == (None if note is None else [f"while processing '{note}'"])
    with pytest.raises(TypeError):
        mixed().print("row", 80, 5, 10, 10)
