import sys

import numpy as np
import pytest

from _ov import (PyDifferentEnvsError, PyEnvironment, PyExpression, PyStartCannotBeInferredError, PyVariable,
                 PyVtype, quicksum)
from support import Holder, run_fresh

B = PyVtype.Binary
NO_START = "start cannot be inferred and no active environment found."


@pytest.fixture
def xy(env):
    return PyVariable("x", B, env=env), PyVariable("y", B, env=env)


def test_sums(env, xy):
    x, y = xy
    assert str(quicksum([x, 2 * y, 3])) == "x + 2 y + 3"
    assert str(quicksum(iter([Holder(_expr=x + 1), Holder(_v=y)]))) == "x + y + 1"
    assert str(quicksum(np.array([[x, y], [x, 1]], dtype=object))) == "2 x + y + 1"
    with env:
        assert str(quicksum([1, 2, 3])) == "6" and str(quicksum([])) == "0"


class LyingIterator:
    """An iterator whose length hint is far beyond what it yields."""

    def __init__(self, items):
        self.items = iter(items)

    def __iter__(self):
        return self

    def __next__(self):
        return next(self.items)

    def __length_hint__(self):
        return 2**40


def test_a_length_hint_is_only_a_hint(xy):
    x, y = xy
    assert str(quicksum(LyingIterator([x, y, x]))) == "2 x + y"


@pytest.mark.parametrize("items", [[], [1, 2, 3]])
def test_start_cannot_be_inferred(items):
    with pytest.raises(PyStartCannotBeInferredError) as err:
        quicksum(items)
    assert str(err.value) == NO_START


def test_start_is_changed_in_place(env, xy):
    x, y = xy
    e = x + 0
    r = quicksum([x, y], start=e)
    assert r is not e and r.is_equal(e) and str(e) == "2 x + y"
    r += 1
    assert str(e) == "2 x + y + 1"
    quicksum([e, e], start=e)
    assert str(e) == "8 x + 4 y + 4"  # each item is read just before it is added
    assert str(quicksum([], start=e)) == str(e)


def test_environment_choice(env, xy):
    x, _ = xy
    other = PyEnvironment()
    z = PyVariable("z", B, env=other)
    with pytest.raises(PyDifferentEnvsError):
        quicksum([x, z])  # the last item's environment is chosen, x does not fit it
    with other:
        with pytest.raises(PyDifferentEnvsError):
            quicksum([x])


def test_failures(env, xy):
    x, _ = xy
    e = PyExpression(env=env)
    with pytest.raises(TypeError, match=r"^failed to extract enum OpsOther \('Expr \| Var \| Num'\)\n"):
        quicksum(["a"], start=e)
    assert str(e) == "0"
    with pytest.raises(TypeError):
        quicksum([x, "a"], start=e)
    assert str(e) == "x"
    with pytest.raises(TypeError) as err:
        quicksum([], start=5)
    assert err.value.__notes__ == ["while processing 'start'"]
    for arrayish in (bytearray(b"ab"),):
        with pytest.raises(AttributeError):
            quicksum(arrayish)

    def failing():
        yield x
        raise KeyError("boom")

    with pytest.raises(KeyError):
        quicksum(failing(), start=e)
    assert str(e) == "2 x"
    with pytest.raises(KeyError):
        quicksum(failing())


def test_operand_error_lists_each_form(env):
    with pytest.raises(TypeError) as err:
        quicksum([None], start=PyExpression(env=env))
    assert str(err.value) == (
        "failed to extract enum OpsOther ('Expr | Var | Num')\n"
        "- variant Expr (Expr): TypeError: failed to extract field OpsOther::Expr.0, caused by TypeError: Expected (Py)Expression\n"
        "- variant Var (Var): TypeError: failed to extract field OpsOther::Var.0, caused by TypeError: Expected (Py)Variable\n"
        "- variant Num (Num): TypeError: failed to extract field OpsOther::Num.0, caused by TypeError: must be real number, not NoneType")


class Nested:
    """Converts through `_expr`, whose reading sums `depth - 1` levels more."""

    reads = 0

    def __init__(self, depth, leaf):
        self.depth, self.leaf = depth, leaf

    @property
    def _expr(self):
        Nested.reads += 1
        if self.depth == 0:
            return self.leaf + 0
        return quicksum([Nested(self.depth - 1, self.leaf), self.leaf])


@pytest.mark.parametrize("active", [False, True])
def test_each_item_converts_once(env, xy, active):
    x, _ = xy
    for depth in (1, 4, 12):
        Nested.reads = 0
        if active:
            with env:
                got = quicksum([Nested(depth, x)])
        else:
            got = quicksum([Nested(depth, x)])
        assert Nested.reads == depth + 1 and str(got) == f"{depth + 1} x"


class TooManyReads(BaseException):
    pass


class SumsItself:
    """An `_expr` that sums the object itself, until the recursion limit."""

    reads = 0

    def __init__(self, leaf):
        self.leaf = leaf

    @property
    def _expr(self):
        SumsItself.reads += 1
        if SumsItself.reads > 10_000:
            raise TooManyReads
        return quicksum([self, self.leaf])


@pytest.mark.parametrize("active, error", [(False, PyStartCannotBeInferredError), (True, TypeError)])
def test_an_item_summing_itself_ends_at_the_recursion_limit(env, xy, active, error, monkeypatch):
    # The failed reading of `_expr` at the limit reads as a missing attribute,
    # so the error is that of an item that does not convert.
    monkeypatch.setattr(SumsItself, "reads", 0)
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(300)
    try:
        with pytest.raises(error):
            if active:
                with env:
                    quicksum([SumsItself(xy[0])])
            else:
                quicksum([SumsItself(xy[0])])
    finally:
        sys.setrecursionlimit(limit)
    assert 0 < SumsItself.reads < 300


# The class of variables given an `_expr` whose reading empties the summed list
# (freeing the variables) and fills it anew: the sum is of the items as they
# were when the call began, each read through its `_expr` (missing here).
CLASS_EXPR_EDITS_THE_LIST = """
import _ov
env = _ov.PyEnvironment()
items = [_ov.PyVariable(f"v{i}", _ov.PyVtype.Binary, env=env) for i in range(3)]
def edit(self):
    if len(items) == 3:
        items[:] = [(float(i),) * 3 for i in range(100)]
    raise AttributeError("_expr")
_ov.PyVariable._expr = property(edit)
print(_ov.quicksum(items))
"""


def test_a_class_expr_that_edits_the_items_runs_on_items_held():
    done = run_fresh(CLASS_EXPR_EDITS_THE_LIST)
    assert (done.returncode, done.stdout, done.stderr) == (0, "v0 + v1 + v2\n", "")
