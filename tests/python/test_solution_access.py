import math

import numpy as np
import pytest

from _ov import PyInternalPanicError, PySense, PyTiming
from solution_parts import BIN, REAL, SPIN, mixed, solution
from support import Holder

EVALUATED = dict(obj=[1.0, 2.0, 0.5], raw=[5.0, 6.0, 7.0], feasible=[True, False, True],
                 constraints={"a": [False, True, True]}, bounds={"x": [True, True, False]})


# ---- properties ----

def test_arrays_are_copies():
    s = mixed(**EVALUATED)
    counts, obj = s.counts, s.obj_values
    assert counts.dtype == np.uint64 and obj.dtype == np.float64 and s.raw_energies.tolist() == [5.0, 6.0, 7.0]
    assert counts.flags.c_contiguous and counts.flags.writeable and counts.base is None
    counts[0], obj[0] = 99, 99.0
    assert s.counts.tolist() == [2, 3, 4] and s.obj_values.tolist() == [1.0, 2.0, 0.5]
    assert mixed().obj_values is None and mixed().raw_energies is None
    assert solution([], []).counts.dtype == np.uint64 and solution([], []).variable_names == []


@pytest.mark.parametrize("attr", ["obj_values", "raw_energies"])
def test_array_setters(attr):
    s = mixed()
    setattr(s, attr, np.array([], dtype=float))
    assert getattr(s, attr).tolist() == []
    setattr(s, attr, np.array([4.0]))            # any length is stored
    assert getattr(s, attr).tolist() == [4.0] and len(s) == 3
    setattr(s, attr, np.arange(6.0)[::-2][:0])   # empty: flags do not matter
    setattr(s, attr, None)
    assert getattr(s, attr) is None
    with pytest.raises(TypeError, match="^The given array is not contiguous or is misaligned.$"):
        setattr(s, attr, np.arange(6.0)[::2])
    for bad, text in [([1.0], "'list' object is not an instance of 'ndarray'"),
                      (np.array([1, 2]), None), (np.zeros((2, 2)), None),
                      (np.array([1.0], dtype=">f8"), None)]:
        with pytest.raises(TypeError) as err:
            setattr(s, attr, bad)
        assert err.value.__notes__ == ["while processing 'values'"]
        if text:
            assert str(err.value) == text
    assert getattr(s, attr) is None
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        delattr(s, attr)


def test_runtime_and_sense():
    s = mixed(obj=[1.0, 2.0, 3.0])
    assert s.runtime is None
    t = PyTiming.from_dict({"qpu": 1.5}, 2.0)
    s.runtime = t
    t["qpu"] = 9.0                          # later changes do not reach the solution
    got = s.runtime
    assert got is not s.runtime and got.total == 2.0 and got.get("qpu") == [1.5]
    got["other"] = 1.0
    assert s.runtime.get("other") == []
    for value, name, expected in [(None, "timing", "'None' is not an instance of 'PyTiming'"),
                                  (1.0, "timing", "'float' object is not an instance of 'PyTiming'")]:
        with pytest.raises(TypeError) as err:
            s.runtime = value
        assert (str(err.value), err.value.__notes__) == (expected, [f"while processing '{name}'"])
    assert s.sense is PySense.Min and s.sense is s.sense
    s.sense = PySense.Max
    assert s.sense is PySense.Max and s.obj_values.tolist() == [1.0, 2.0, 3.0]
    with pytest.raises(TypeError) as err:
        s.sense = "Max"
    assert err.value.__notes__ == ["while processing 'sense'"]


def test_read_only_properties():
    s = mixed()
    assert s.variable_names == ["x", "s", "k", "r"]
    r1, r2 = s.results, s.results
    assert r1 is not r2 and str(next(r1)) == str(next(r2)) == "[1, -1, 3, 2.5]"
    for attr in ["counts", "results", "samples", "variable_names", "best_sample_idx"]:
        with pytest.raises(AttributeError):
            setattr(s, attr, None)
    with pytest.raises(PyInternalPanicError):
        s.best_sample_idx


# ---- length, subscripts, iteration ----

@pytest.mark.parametrize("key, error, text", [
    (-1, ValueError, "Expected a non-negative number, received: -1"),
    (1.0, TypeError, "unsupported type for indexing"),
    ("0", TypeError, "unsupported type for indexing"),
    (slice(0, 1), TypeError, "unsupported type for indexing"),
    (2**63, TypeError, "unsupported type for indexing"),
    (3, IndexError, "Index 3 out of bounds"),
])
def test_subscript_errors(key, error, text):
    with pytest.raises(error) as err:
        mixed()[key]
    assert str(err.value) == text


def test_subscripts_and_iteration():
    s = mixed()
    assert len(s) == 3 and str(s[True]) == "[1, 1, 3, 2.5]" and str(s[np.int64(2)]) == "[0, 1, -2, 2.0]"
    assert s[0] is not s[0]
    assert [str(v) for v in s] == ["[1, -1, 3, 2.5]", "[1, 1, 3, 2.5]", "[0, 1, -2, 2.0]"]
    it = iter(s)
    assert iter(it) is it and len(list(it)) == 3
    with pytest.raises(StopIteration):
        next(it)
    unnamed = solution([], [5, 6])     # samples over no variables, as many as counts
    assert len(unnamed) == 2 and [str(v) for v in unnamed] == ["[]", "[]"] and unnamed[1].counts == 6
    with pytest.raises(IndexError, match="^Index 2 out of bounds$"):
        unnamed[2]


# ---- comparison ----

def test_equality():
    a, b = mixed(**EVALUATED), mixed(**EVALUATED)
    assert a == b and not a != b and a == Holder(_s=b)
    reordered = solution([("r", REAL, [2.5, 2.5, 2.0]), ("k", 2, [3, 3, -2]), ("s", SPIN, [-1, 1, 1]),
                          ("x", BIN, [1, 1, 0])], [2, 3, 4], **EVALUATED)
    assert a == reordered
    more = mixed(**{**EVALUATED, "constraints": {"a": [False, True, True], "b": [True] * 3}})
    assert a == more and not more == a      # the flag maps compare one way
    more_bounds = mixed(**{**EVALUATED, "bounds": {"x": [True, True, False], "y": [True] * 3}})
    assert a == more_bounds and more_bounds != a
    assert mixed() == mixed(feasible=[]) and mixed() != mixed(feasible=[True] * 3)
    nan = mixed(obj=[1.0, math.nan, 2.0])
    assert nan != nan and not nan == nan
    assert (a == 3) is False and (a != 3) is True
    b.sense = PySense.Max
    assert a != b
    with pytest.raises(TypeError):
        a < b
    with pytest.raises(TypeError):
        hash(a)


# ---- result views ----

def test_result_view_reads():
    s = mixed(**EVALUATED)
    v = s[1]
    assert (v.counts, v.obj_value, v.raw_energy, v.feasible) == (3, 2.0, 6.0, False)
    assert (v.constraints, v.variable_bounds) == ({"a": True}, {"x": True})
    assert str(v) == str(v.sample) == "[1, 1, 3, 2.5]"
    bare = mixed()[0]
    assert (bare.obj_value, bare.raw_energy, bare.feasible, bare.constraints, bare.variable_bounds) == (None,) * 5


def test_result_views_are_live():
    s = mixed(obj=[1.0, 2.0, 3.0])
    v = s[2]
    s.obj_values = np.array([7.0, 8.0, 9.0])
    assert v.obj_value == 9.0
    s.obj_values = np.array([7.0])
    with pytest.raises(IndexError, match=r"^index out of bounds: 2, is 1$"):
        v.obj_value
    s.obj_values = None
    assert v.obj_value is None


def test_result_iterator_follows_the_length():
    s = solution([("x", BIN, [0, 1])], [1, 1])
    it = s.results
    assert [str(v) for v in it] == ["[0]", "[1]"]
    assert next(it, None) is None


@pytest.mark.parametrize("values, text", [
    ([2.0], "[2.0]"), ([-0.0], "[-0.0]"), ([1e20], "[100000000000000000000.0]"),
    ([math.inf], "[inf.0]"), ([-math.inf], "[-inf.0]"), ([math.nan], "[NaN.0]"), ([0.1], "[0.1]"),
])
def test_sample_text_of_reals(values, text):
    assert str(solution([("r", REAL, values)], [1])[0]) == text
