import math

import pytest

from _ov import PyTimer, PyTiming
from support import Floaty, Indexy


def neg_zero(x):
    return x == 0.0 and math.copysign(1.0, x) < 0


def test_texts():
    assert PyTiming.__text_signature__ == "(total)"
    assert PyTiming.from_dict.__text_signature__ == "($cls, timings, total)"
    assert PyTiming.total_for.__text_signature__ == "($self, timing)"
    assert PyTiming.get.__text_signature__ == "($self, key)"
    assert PyTiming.start.__doc__ is None and PyTiming.end.__doc__ is None
    assert PyTiming.total.__doc__ == (
        "The total time in seconds an algorithm needed to run. Computed as the\n"
        "difference of end and start time.\n\nRaises\n------\nRuntimeError\n"
        "    If total_seconds cannot be computed due to an inconsistent start or end time.")


@pytest.mark.parametrize("total, stored, text", [
    (None, 0.0, "Timing(total=0.0, )"),
    (2, 2.0, "Timing(total=2.0, )"),
    (True, 1.0, "Timing(total=1.0, )"),
    (Floaty(), 2.5, "Timing(total=2.5, )"),
    (Indexy(), 7.0, "Timing(total=7.0, )"),
    (1e-5, 1e-5, "Timing(total=1e-5, )"),
    (-0.0, -0.0, "Timing(total=-0.0, )"),
])
def test_from_a_total(total, stored, text):
    t = PyTiming(total)
    assert repr(t.total) == repr(stored)
    assert t.start is None and t.end is None
    assert t.get("a") == [] and t["a"] == 0.0 and t.total_for("a") is None
    assert str(t) == repr(t) == text


@pytest.mark.parametrize("timings, total, lists, stored, text", [
    ({"a": 1, "b": [2, 3]}, None, {"a": [1.0], "b": [2.0, 3.0]}, 6.0, "Timing(total=6.0, a=1.0, b=5.0)"),
    ({"b": (2.5,), "a": []}, 4, {"b": [2.5], "a": []}, 4.0, "Timing(total=4.0, b=2.5, a=-0.0)"),
    ({}, None, {}, -0.0, "Timing(total=-0.0, )"),
    ({"a": []}, None, {"a": []}, -0.0, "Timing(total=-0.0, a=-0.0)"),
    ({"n": [Indexy(), Floaty(), True]}, None, {"n": [7.0, 2.5, 1.0]}, 10.5, "Timing(total=10.5, n=10.5)"),
])
def test_from_dict(timings, total, lists, stored, text):
    t = PyTiming.from_dict(timings, total)
    assert {k: t.get(k) for k in lists} == lists
    assert repr(t.total) == repr(stored)
    assert t.start is None and t.end is None
    assert str(t) == text


def test_empty_list_sums_to_negative_zero_and_absent_name_to_zero():
    t = PyTiming.from_dict({"a": []}, None)
    assert neg_zero(t["a"]) and neg_zero(t.total_for("a"))
    assert t["b"] == 0.0 and not neg_zero(t["b"])


ITEM_ERROR = ("failed to extract enum Item ('Float | List')\n"
              "- variant Float (Float): TypeError: failed to extract field Item::Float.0, caused by "
              "TypeError: must be real number, not {}\n"
              "- variant List (List): TypeError: failed to extract field Item::List.0, caused by TypeError: {}")


@pytest.mark.parametrize("timings, total, message, param", [
    ({"a": "x"}, None, ITEM_ERROR.format("str", "a str cannot be extracted into a list"), "timings"),
    ({"a": [1, "x"]}, None, ITEM_ERROR.format("list", "must be real number, not str"), "timings"),
    ({"a": None}, None, ITEM_ERROR.format("NoneType", "'None' is not an instance of 'Sequence'"),
     "timings"),
    ([("a", 1)], None, "'list' object is not an instance of 'dict'", "timings"),
    ({1: 1.0}, None, "'int' object is not an instance of 'str'", "timings"),
    # A faulty dict is reported before a faulty total.
    ({1: 1.0}, "x", "'int' object is not an instance of 'str'", "timings"),
    ({"a": 1.0}, "x", "must be real number, not str", "total"),
])
def test_from_dict_errors(timings, total, message, param):
    with pytest.raises(TypeError) as info:
        PyTiming.from_dict(timings, total)
    assert str(info.value) == message
    assert info.value.__notes__ == [f"while processing '{param}'"]


def test_from_dict_fails_when_the_dict_changes_while_read():
    timings = {}

    class Sneaky:
        def __float__(self):
            timings.pop("b", None)
            timings["c"] = 3.0
            return 1.0

    timings.update(a=Sneaky(), b=2.0)
    with pytest.raises(RuntimeError):
        PyTiming.from_dict(timings, None)


def test_setting_items():
    t = PyTiming.from_dict({"a": 1, "b": [2, 3]}, None)
    t["b"] = 5
    t["c"] = 0.5
    assert t.get("b") == [5.0] and t.get("c") == [0.5]
    assert str(t) == "Timing(total=6.0, a=1.0, b=5.0, c=0.5)"
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del t["a"]
    with pytest.raises(NotImplementedError):
        del t[1]  # refused before the key is looked at
    assert t.get("a") == [1.0]


@pytest.mark.parametrize("call, param, message", [
    (lambda t: t[1], "key", "'int' object is not an instance of 'str'"),
    (lambda t: t.get(None), "key", "'None' is not an instance of 'str'"),
    (lambda t: t.total_for(b"a"), "timing", "'bytes' object is not an instance of 'str'"),
    (lambda t: t.__setitem__(1, 1.0), "key", "'int' object is not an instance of 'str'"),
    (lambda t: t.__setitem__("a", "x"), "value", "must be real number, not str"),
    (lambda t: PyTiming("x"), "total", "must be real number, not str"),
])
def test_argument_errors(call, param, message):
    t = PyTiming.from_dict({"a": 1}, None)
    with pytest.raises(TypeError) as info:
        call(t)
    assert str(info.value) == message
    assert info.value.__notes__ == [f"while processing '{param}'"]
    assert t.get("a") == [1.0]


@pytest.mark.parametrize("call", [
    lambda: PyTiming(),
    lambda: PyTiming(1, 2),
    lambda: PyTiming.from_dict({}),
    lambda: PyTiming(1).get(),
    lambda: len(PyTiming(1)),
    lambda: list(PyTiming(1)),
    lambda: "a" in PyTiming(1),
    lambda: hash(PyTiming(1)),
    lambda: PyTiming(1) < PyTiming(1),
    lambda: PyTiming(1) >= PyTiming(1),
])
def test_refused_operations(call):
    with pytest.raises(TypeError):
        call()


def test_no_iteration_protocol():
    # No item-by-index fallback: both texts are the interpreter's own.
    with pytest.raises(TypeError, match=r"^'builtins.PyTiming' object is not iterable$"):
        iter(PyTiming(1))
    with pytest.raises(TypeError, match=r"^argument of type 'builtins.PyTiming' is not iterable$"):
        "a" in PyTiming(1)


def test_no_attribute_assignment():
    with pytest.raises(AttributeError):
        PyTiming(1).total = 2.0
    with pytest.raises(AttributeError):
        PyTiming(1).other = 2.0


@pytest.mark.parametrize("a, b, equal", [
    (({"a": 1, "b": 2}, None), ({"b": 2, "a": 1}, None), True),
    (({"a": [1, 2]}, None), ({"a": [2, 1]}, None), False),
    (({"a": [1, 2]}, 3), ({"a": [1, 2, 0]}, 3), False),
    (({"a": 1}, 5), ({"a": 1}, 6), False),
    (({"a": 1}, 5), ({"a": 1, "b": 1}, 5), False),
    (({"a": 1}, 5), ({"b": 1}, 5), False),
    (({"a": math.nan}, 5), ({"a": math.nan}, 5), False),
    (({}, None), ({}, 0.0), True),  # -0.0 == 0.0
])
def test_equality(a, b, equal):
    x, y = PyTiming.from_dict(*a), PyTiming.from_dict(*b)
    assert (x == y) is equal and (y == x) is equal
    assert (x != y) is (not equal)


def test_equality_with_itself_and_others():
    t = PyTiming(1)
    assert t == t
    nan = PyTiming(math.nan)
    assert not (nan == nan) and nan != nan
    assert (t == "a") is False and (t != "a") is True
    timer_timing = PyTimer().stop()
    assert timer_timing != PyTiming(timer_timing.total)  # start and end differ


def test_item_access_takes_the_exclusive_borrow():
    t = PyTiming.from_dict({"a": 1}, None)

    class Peek:
        def __float__(self):
            return t.get("a")[0]

    with pytest.raises(RuntimeError) as info:
        t["a"] = Peek()
    assert str(info.value) == "Already mutably borrowed"
    assert t.get("a") == [1.0]
