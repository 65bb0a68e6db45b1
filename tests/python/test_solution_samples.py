import numpy as np

import _ov_testing
import pytest

from _ov import PyEnvironment, PyVariable, PyVariableNotExistingError, PyVtype
from solution_parts import BIN, INT, mixed, solution
from support import Holder

NOTE = ["while processing 'index'"]


# ---- the samples sequence ----

def test_samples_sequence():
    s = mixed()
    samples = s.samples
    assert len(samples) == 3 and iter(samples) is samples
    assert samples.tolist() == [[1, -1, 3, 2.5], [1, 1, 3, 2.5], [0, 1, -2, 2.0]]
    assert [type(v) for v in samples.tolist()[0]] == [int, int, int, float]
    assert str(samples[True]) == "[1, 1, 3, 2.5]" and str(samples[np.uint8(2)]) == "[0, 1, -2, 2.0]"
    assert samples[(0, 0)] == 1.0 and type(samples[(0, 0)]) is float and samples[(2, 2)] == -2.0
    assert str(samples) == "{\n  [1, -1, 3, 2.5]: 2,\n  [1, 1, 3, 2.5]: 3,\n  [0, 1, -2, 2.0]: 4\n}"
    assert type(samples).tolist.__text_signature__ == "($self)"


def test_samples_iteration_advances_past_the_end():
    samples = solution([("x", BIN, [0, 1, 1])], [1, 1, 1]).samples
    assert [str(v) for v in samples] == ["[0]", "[1]", "[1]"]
    assert list(samples) == []               # the same object stays exhausted
    assert next(samples, None) is None


@pytest.mark.parametrize("index, error, text, notes", [
    (-1, ValueError, "Expected a non-negative number, received: -1", NOTE),
    (3, IndexError, "index '3' out of bounds for '3' num samples", None),
    (2**64, IndexError, "index '18446744073709551616' out of bounds for '3' num samples", None),
    (2**127, TypeError, "'int' object is not an instance of 'tuple'", NOTE),
    ("0", TypeError, "'str' object is not an instance of 'tuple'", NOTE),
    ((0, 1, 2), ValueError, "expected tuple of length 2, but got tuple of length 3", NOTE),
    ((0, "a"), TypeError, "'str' object cannot be interpreted as an integer", NOTE),
    ((0, 2**127), OverflowError, "Python int larger than 128 bits", NOTE),
    ((-1, -2), ValueError, "Expected a non-negative number, received: -1", NOTE),
    ((0, -2**127), ValueError, f"Expected a non-negative number, received: {-2**127}", NOTE),
    ((3, 0), IndexError, "index '(3, 0)' out of bounds for '(3, 4)' (num samples, sample len)", None),
    ((0, 2**64), IndexError, "index '(0, 18446744073709551616)' out of bounds for '(3, 4)' (num samples, sample len)",
     None),
])
def test_samples_index_errors(index, error, text, notes):
    with pytest.raises(error) as err:
        mixed().samples[index]
    assert str(err.value) == text
    assert getattr(err.value, "__notes__", None) == notes


def test_samples_without_columns_and_short_counts():
    empty = solution([], []).samples
    assert (len(empty), list(empty), empty.tolist(), str(empty)) == (0, [], [], "{\n\n}")
    with pytest.raises(IndexError, match="^index '0' out of bounds for '0' num samples$"):
        empty[0]
    unnamed = solution([], [1]).samples  # one sample over no variables
    assert (len(unnamed), unnamed.tolist(), str(unnamed), unnamed[0].to_dict()) == (1, [[]], "{\n  []: 1\n}", {})
    with pytest.raises(IndexError, match="^index '1' out of bounds for '1' num samples$"):
        unnamed[1]
    short = solution([("x", BIN, [0, 1, 1])], [5]).samples
    assert str(short) == "{\n  [0]: 5\n}" and len(short) == 3 and short.tolist() == [[0], [1], [1]]


# ---- the sample view ----

def test_sample_view_keys():
    env = PyEnvironment()
    k = PyVariable("k", PyVtype.Integer, env=env)
    other_env_k = PyVariable("k", PyVtype.Integer, env=PyEnvironment())
    view = mixed().samples[2]
    assert (view[0], view["s"], view[k], view[3]) == (0, 1, -2, 2.0)
    assert [type(view[i]) for i in range(4)] == [int, int, int, float]
    assert view[other_env_k] == -2 and view[Holder(_v=k)] == -2
    assert view[True] == 1 and view[np.int64(1)] == 1
    assert len(view) == 4 and str(view) == "[0, 1, -2, 2.0]"
    assert view.to_dict() == {"x": 0, "s": 1, "k": -2, "r": 2.0} and list(view.to_dict()) == ["x", "s", "k", "r"]
    assert list(view) == list(view.to_dict().values())
    assert type(view).to_dict.__text_signature__ == "($self)"


@pytest.mark.parametrize("key, error, text", [
    (4, IndexError, "index out of bounds: 4, sample length is 4"),
    ("y", PyVariableNotExistingError, "variable does not exist: y"),
    (-1, AttributeError, None),
    (2**64, AttributeError, None),
    (1.5, AttributeError, None),
    (Holder(_v=3), TypeError, "'int' object is not an instance of 'PyVariable'"),
])
def test_sample_view_key_errors(key, error, text):
    with pytest.raises(error) as err:
        mixed().samples[0][key]
    if text:
        assert str(err.value) == text


def test_sample_iterator():
    view = mixed().samples[0]
    a, b = iter(view), iter(view)
    assert iter(a) is a and next(a) == 1 and len(a) == 4
    assert list(a) == [-1, 3, 2.5] and list(b) == [1, -1, 3, 2.5] and len(a) == 4


def test_views_outlive_their_samples():
    s = mixed(**{"obj": [1.0, 2.0, 3.0]})
    result, view, samples = s[2], s.samples[2], s.samples
    _ov_testing.replace_columns(s, [("x", BIN, [1]), ("y", INT, [7])])
    gone = "index out of bounds: 2, number of samples is 1"
    for key in [0, "x", "nope"]:              # the sample is tested first
        with pytest.raises(IndexError) as err:
            view[key]
        assert str(err.value) == gone
    with pytest.raises(IndexError) as err:
        view.to_dict()
    assert str(err.value) == gone
    with pytest.raises(IndexError, match="^index out of bounds: 2, is 1$"):
        str(view)
    with pytest.raises(IndexError, match="^index out of bounds: 2, is 1$"):
        str(result)
    assert list(view) == [] and len(view) == 2 and len(iter(view)) == 2
    assert result.obj_value == 3.0                 # other lists keep their length
    assert (len(samples), samples.tolist(), samples[0]["y"]) == (1, [[1, 7]], 7)
    _ov_testing.replace_columns(s, [])     # the three samples stay, over no variables
    assert view.to_dict() == {} and str(view) == "[]" and len(samples) == 3
    with pytest.raises(IndexError, match="^index out of bounds: 0, sample length is 0$"):
        view[0]

