"""quicksum over NumPy arrays and plain sequences, read in C++ where they
stand: the sums must be those of adding the flattened items one by one, in
row-major order, whatever the layout, dtype or mix of operands."""

import functools
import operator

import numpy as np
import pytest

from _ov import PyDifferentEnvsError, PyEnvironment, PyExpression, PyStartCannotBeInferredError, PyVariable, PyVtype, quicksum

R = PyVtype.Real


class Holder:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def xs(env):
    return [PyVariable(f"x{i}", R, env=env) for i in range(6)]


def one_by_one(env, items):
    """The sum of the items by `+`, in the order given."""
    return functools.reduce(operator.add, items, PyExpression(env=env))


def layouts(a):
    """The array and views of it that are not contiguous in row-major order."""
    yield a
    yield a[::-1]
    yield a[::2]
    if a.ndim == 2:
        yield a.T
        yield a[:, ::-1]
        yield np.asfortranarray(a)


# Coefficients chosen so that the order of the additions shows in the sum.
ORDER_SENSITIVE = [1e16, 1.0, -1e16, 3.0, 2.0 ** -60, -3.0]


@pytest.mark.parametrize("shape", [(6,), (2, 3), (3, 2)])
def test_object_arrays_of_products_in_row_major_order(env, xs, shape):
    items = np.array([c * xs[i % 2] for i, c in enumerate(ORDER_SENSITIVE)], dtype=object).reshape(shape)
    for a in layouts(items):
        expected = one_by_one(env, a.flatten().tolist())
        assert quicksum(a).is_equal(expected), a


@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.int64, np.int32, np.int8, np.uint64, np.uint8, bool])
def test_number_arrays_go_to_the_offset_in_order(env, dtype):
    values = np.array([1e16, 1.0, -1e16, 3.5, 2.0 ** 53 + 1, -7.25, 255, 0]).reshape(2, 4)
    if np.dtype(dtype).kind != "f":
        values = np.abs(values) % 200 if np.dtype(dtype).itemsize == 1 else values.astype(np.int64)
    a = values.astype(dtype)
    for view in layouts(a):
        expected = 0.0
        for v in view.flatten().tolist():
            expected = float(v) + expected
        got = quicksum(view, start=PyExpression(env=env))
        assert got.is_equal(PyExpression.const(expected, env=env)), (dtype, view)


def test_large_integers_round_like_float(env):
    for a in (np.array([2 ** 63 - 1, 2 ** 53 + 1], dtype=np.int64), np.array([2 ** 64 - 1], dtype=np.uint64),
              np.array([2 ** 53 + 1, 2 ** 63 - 1, -(2 ** 62) - 1])):
        expected = PyExpression.const(sum(float(v) for v in a.tolist()), env=env)
        assert quicksum(a, start=PyExpression(env=env)).is_equal(expected)
    big = [2 ** 70, 2 ** 53 + 1, -(2 ** 63)]  # ints past 64 bits still convert
    assert quicksum(big, start=PyExpression(env=env)).is_equal(PyExpression.const(2.0 ** 70 + 2.0 ** 53 - 2.0 ** 63, env=env))


def test_number_arrays_need_an_environment(env):
    with pytest.raises(PyStartCannotBeInferredError):
        quicksum(np.ones(3))
    with pytest.raises(PyStartCannotBeInferredError):
        quicksum(np.zeros((0, 2)))
    with env:
        assert str(quicksum(np.full((2, 2), 0.5))) == "2"


def test_mixed_operands(env, xs):
    x, y = xs[0], xs[1]
    plain = [x, 2.5 * y, 3, 1.5, True, -x, x * y]
    wrapped = plain + [Holder(_v=y), Holder(_expr=x + 1), np.float64(0.25), np.int64(2)]
    for items in (plain, wrapped):
        expected = one_by_one(env, items)
        for container in (items, tuple(items), iter(items)):
            assert quicksum(container).is_equal(expected)
        a = np.empty(len(items), dtype=object)
        a[:] = items
        assert quicksum(a).is_equal(expected)
        assert quicksum(a.reshape(-1, 1)[::-1]).is_equal(one_by_one(env, items[::-1]))


def test_environment_inferred_from_the_last_item(env, xs):
    other = PyVariable("z", R, env=PyEnvironment())
    a = np.array([1.0, xs[0], 2.0], dtype=object)
    assert str(quicksum(a)) == "x0 + 3"
    with pytest.raises(PyDifferentEnvsError):
        quicksum(np.array([xs[0], other], dtype=object))  # z's environment is chosen


@pytest.mark.parametrize("bad, error", [
    (None, TypeError),
    ("a", TypeError),
    (PyVariable("z", R, env=PyEnvironment()), PyDifferentEnvsError),
])
def test_failure_keeps_what_was_added_before(env, xs, bad, error):
    x, y = xs[0], xs[1]
    for make in (list, lambda items: np.array(items, dtype=object).reshape(1, 3)):
        e = PyExpression(env=env)
        with pytest.raises(error):
            quicksum(make([x, bad, y]), start=e)
        assert str(e) == "x0"


def test_failure_decided_by_the_general_rules(env, xs):
    """An item read by the general rules is looked at to infer the environment
    before anything is added, so its failure comes first."""
    z = PyVariable("z", R, env=PyEnvironment())
    for make in (list, lambda items: np.array(items, dtype=object)):
        with pytest.raises(TypeError, match="PyExpression"):
            quicksum(make([z, Holder(_expr=5), xs[0]]))
        with pytest.raises(PyDifferentEnvsError):
            quicksum(make([z, Holder(_v=xs[1]), xs[0]]))


def test_unset_object_slots_read_as_none(env):
    with pytest.raises(TypeError, match="NoneType"):
        quicksum(np.empty((2, 2), dtype=object), start=PyExpression(env=env))


@pytest.mark.parametrize("a", [np.array([1.5, 2 ** -20], dtype=np.float16),
                               np.array([1 / 3, 1e300], dtype=np.longdouble),
                               np.array([2.5, 1.0]).astype(">f8"),
                               np.array([1 + 2j, 3 - 1j])], ids=["float16", "longdouble", "big-endian", "complex"])
@pytest.mark.filterwarnings("ignore::numpy.exceptions.ComplexWarning")
def test_other_dtypes_convert_item_by_item(env, a):
    expected = quicksum(list(a), start=PyExpression(env=env))
    assert quicksum(a, start=PyExpression(env=env)).is_equal(expected)
    assert quicksum(a.reshape(2, 1)[::-1], start=PyExpression(env=env)).is_equal(
        quicksum(list(a[::-1]), start=PyExpression(env=env)))


def test_dtypes_without_numbers_refuse(env):
    with pytest.raises(TypeError):
        quicksum(np.array(["a", "b"]), start=PyExpression(env=env))


def test_items_are_held_while_python_code_runs(env, xs):
    """A wrapper's `_expr` that empties the container does not change what
    is summed: the items were taken before."""
    x, y = xs[0], xs[1]

    class Clearing:
        def __init__(self, clear):
            self.clear = clear

        @property
        def _expr(self):
            self.clear()
            return x + 0

    items = [y, None, 2 * y, x]
    items[1] = Clearing(items.clear)
    assert str(quicksum(items)) == "2 x0 + 3 x1"

    a = np.array([y, None, 2 * y, x], dtype=object)
    a[1] = Clearing(lambda: a.fill(None))
    assert str(quicksum(a)) == "2 x0 + 3 x1"


def test_an_expr_attribute_on_the_variable_class_wins(env, xs, monkeypatch):
    x = xs[0]
    monkeypatch.setattr(PyVariable, "_expr", property(lambda self: PyExpression.const(7.0, env=env)), raising=False)
    assert str(quicksum([x, x])) == "14"
    assert str(quicksum(np.array([x, 1.0], dtype=object))) == "8"
    assert str(PyExpression(env=env) + x) == "7"
