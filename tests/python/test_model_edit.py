import os

import numpy as np
import pytest

from _ov import (PyComparator, PyConstraint, PyConstraintCollection, PyDifferentEnvsError,
                 PyDuplicateConstraintNameError, PyEnvironment, PyModel, PyOrvoModelError, PySense, PyUnbounded,
                 PyVariable, PyVariableCreationError, PyVariableExistsError, PyVariableNamesError, PyVtype)
from support import Holder

B, I, R = PyVtype.Binary, PyVtype.Integer, PyVtype.Real


@pytest.fixture
def model(env):
    return PyModel("m", PySense.Min, env)


@pytest.mark.parametrize("kwargs, vtype, text", [
    ({}, B, "Bounds(lower=0, upper=1)"),
    ({"vtype": I}, I, "Bounds(lower=0, upper=Unbounded)"),
    ({"vtype": I, "lower": -5}, I, "Bounds(lower=-5, upper=Unbounded)"),
    ({"vtype": R, "lower": PyUnbounded, "upper": PyUnbounded}, R, "Bounds(lower=Unbounded, upper=Unbounded)"),
    ({"vtype": B, "lower": None}, B, "Bounds(lower=0, upper=1)"),
    ({"vtype": R, "lower": True, "upper": 2.5}, R, "Bounds(lower=1, upper=2.5)"),
    ({"vtype": PyVtype.InvertedBinary, "upper": None, "lower": 0}, PyVtype.InvertedBinary,
     "Bounds(lower=0, upper=1)"),
])
def test_add_variable(model, kwargs, vtype, text):
    v = model.add_variable("v", **kwargs)
    assert (v.name, v.vtype, str(v.bounds)) == ("v", vtype, text)
    assert model.environment.get_variable("v").id == v.id


@pytest.mark.parametrize("name, kwargs, error, message", [
    ("1x", {}, PyVariableNamesError, None),
    ("x", {}, PyVariableExistsError, "variable exists: x"),
    ("z", {"lower": 0}, PyVariableCreationError, "invalid bounds: cannot set bounds for vtype Binary"),
    ("z", {"vtype": I, "lower": 0.5}, PyVariableCreationError, None),
])
def test_add_variable_errors(model, name, kwargs, error, message):
    model.add_variable("x")
    for add in (model.add_variable, model.add_variable_with_fallback):
        if error is PyVariableExistsError and add == model.add_variable_with_fallback:
            continue
        with pytest.raises(error) as err:
            add(name, **kwargs)
        if message:
            assert str(err.value) == message
    assert model.environment.num_variables == 1


def test_bound_argument_errors(model):
    with pytest.raises(PyOrvoModelError) as err:
        model.add_variable("x", R, lower="1")
    assert str(err.value) == "Expected float, None, or 'Unbounded'"
    assert err.value.__notes__ == ["while processing 'lower'"]
    with pytest.raises(TypeError) as err:
        model.add_variable("x", vtype=1)
    assert err.value.__notes__ == ["while processing 'vtype'"]


def test_fallback_names(model):
    model.add_variable("x")
    assert model.add_variable_with_fallback("x").name == "x_bM"
    with pytest.raises(PyVariableExistsError, match="^variable exists: x_bM$"):
        model.add_variable_with_fallback("x")


@pytest.mark.parametrize("shape, delimiter, names", [
    (3, None, ["x0", "x1", "x2"]),
    ((2, 3), None, ["x0,0", "x0,1", "x0,2", "x1,0", "x1,1", "x1,2"]),
    ([2, 2], "_", ["x0_0", "x0_1", "x1_0", "x1_1"]),
    ((), None, ["x"]),
    ((0, 5), None, []),
    (0, None, []),
])
def test_add_variables(model, shape, delimiter, names):
    arr = model.add_variables("x", shape, delimiter=delimiter)
    expected_shape = (shape,) if isinstance(shape, int) else tuple(shape)
    assert arr.shape == expected_shape and arr.dtype == object and arr.flags.c_contiguous
    assert [v.name for v in arr.ravel()] == names
    assert [v.id for v in arr.ravel()] == list(range(len(names)))
    assert model.environment.num_variables == len(names)


def test_add_variables_with_vtype_and_bounds(model):
    arr = model.add_variables("n", 2, I, -1, 4)
    assert [(v.vtype, str(v.bounds)) for v in arr] == [(I, "Bounds(lower=-1, upper=4)")] * 2


def test_an_empty_axis_adds_nothing_even_under_an_invalid_prefix(model):
    assert model.add_variables("1bad", (0, 5)).shape == (0, 5)
    assert model.environment.num_variables == 0


@pytest.mark.parametrize("prepare, call, error, message, checked_first", [
    # A taken name in the middle: nothing of the call is added.
    (lambda m: m.add_variable("x1"), dict(name="x", shape=3), PyVariableExistsError, "variable exists: x1", "x0"),
    # An empty delimiter makes (1, 10) and (11, 0) one name.
    (None, dict(name="x", shape=(12, 12), delimiter=""), PyVariableExistsError, "variable exists: x110", "x00"),
    (None, dict(name="9x", shape=2), PyVariableNamesError, None, None),
    (None, dict(name="x", shape=2, lower=0), PyVariableCreationError, None, "x0"),
    # The retry name of a clash is taken too.
    (lambda m: m.add_variable(f"x1_{fallback_code(m.add_variable('x1').id)}"),
     dict(name="x", shape=2, with_fallback=True), PyVariableExistsError, None, "x0"),
])
def test_add_variables_is_all_or_nothing(model, prepare, call, error, message, checked_first):
    if prepare:
        prepare(model)
    before = model.environment.num_variables
    with pytest.raises(error) as err:
        model.add_variables(**call)
    if message:
        assert str(err.value) == message
    assert model.environment.num_variables == before
    # The names the refused call had checked before its error are free again.
    if checked_first:
        assert model.add_variable(checked_first).name == checked_first


def test_add_variables_with_fallback(model):
    first = model.add_variables("x", (2, 2))
    second = model.add_variables("x", (2, 2), with_fallback=True)
    assert [v.name for v in second.ravel()] == [v.name + "_" + code for v, code in
                                                zip(first.ravel(), ["bM", "Uk", "gb", "Ef"])]
    # (11, 1) clashes with (1, 11), created earlier in the same call.
    same = model.add_variables("y", (12, 12), delimiter="", with_fallback=True)
    assert (same[1, 11].name, same[11, 1].name) == ("y111", "y111_" + fallback_code(same[1, 11].id))
    assert len({v.name for v in same.ravel()}) == 144


def test_with_fallback_takes_a_numpy_bool_but_no_int(model):
    model.add_variables("x", 2)
    assert [v.name.split("_")[0] for v in model.add_variables("x", 2, with_fallback=np.bool_(True))] == ["x0", "x1"]
    with pytest.raises(PyVariableExistsError):
        model.add_variables("x", 2, with_fallback=np.bool_(False))
    with pytest.raises(TypeError) as err:
        model.add_variables("y", 2, with_fallback=1)
    assert (str(err.value), err.value.__notes__) == ("'int' object is not an instance of 'bool'",
                                                      ["while processing 'with_fallback'"])


def fallback_code(index):
    env = PyEnvironment()
    holder = PyModel(None, PySense.Min, env)
    for i in range(index + 1):
        holder.add_variable(f"v{i}")
    holder.add_variable(f"v{index}_probe")
    return holder.add_variable_with_fallback(f"v{index}").name.split("_")[1]


@pytest.mark.parametrize("shape", [-1, "3", 2.0, None, [1, -1]])
def test_shape_errors(model, shape):
    with pytest.raises((TypeError, OverflowError)) as err:
        model.add_variables("x", shape)
    assert err.value.__notes__ == ["while processing 'shape'"]
    if not isinstance(err.value, OverflowError):
        assert str(err.value).startswith("failed to extract enum Shape ('Tuple | Single')")


# Sizes past what a vector can hold and sizes no memory can hold fail alike,
# and so does an empty shape whose other axes could not be counted.
@pytest.mark.parametrize("shape", [(2**40, 2**40), 2**62, (2**31, 2**31), 2**59, 2**40, (2**40, 0, 2**40)])
def test_too_many_cells(model, capfd, shape):
    if shape == 2**40 and "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the sanitizer's operator new aborts where the allocation would fail")
    with pytest.raises(MemoryError):
        model.add_variables("x", shape)
    assert model.environment.num_variables == 0
    assert capfd.readouterr().err == ""


def test_set_objective(model):
    x = model.add_variable("x")
    model.set_objective(3)
    assert str(model.objective) == "3"
    model.set_objective(x, PySense.Max)
    assert (str(model.objective), model.sense) == ("x", PySense.Max)
    model.set_objective(Holder(_expr=2 * x))
    assert (str(model.objective), model.sense) == ("2 x", PySense.Max)
    model.set_objective(model.objective * x + 1)
    assert str(model.objective) == "2 x + 1"
    with pytest.raises(TypeError) as err:
        model.set_objective("x")
    assert str(err.value).startswith("failed to extract enum OpsOther") and \
        err.value.__notes__ == ["while processing 'expression'"]


def test_add_objective(model):
    x = model.add_variable("x")
    model.objective = x + 1
    model.add_objective(model.objective)
    assert str(model.objective) == "2 x + 2"
    other = PyVariable("z", B, env=PyEnvironment()) + 0
    model.set_objective(other)
    assert str(model.objective) == "z"
    model.set_objective(x)
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        model.add_objective(other)
    assert str(model.objective) == "x"
    for bad in (x, 1, Holder(_expr=x + 1)):
        with pytest.raises(TypeError) as err:
            model.add_objective(bad)
        assert "not an instance of 'PyExpression'" in str(err.value)


def test_add_constraint(model):
    x, y = model.add_variable("x"), model.add_variable("y")
    c = x + y <= 1
    model.add_constraint(c)
    model.add_constraint(Holder(_c=x >= 0))
    model.add_constraint(x - y == 0, name="same")
    c.name = "renamed"
    assert [k for k, _ in model.constraints] == ["c0", "c1", "same"]
    assert str(model.constraints["c0"]) == "x + y <= 1"
    with pytest.raises(PyDuplicateConstraintNameError):
        model.add_constraint(x == 0, "same")
    with pytest.raises(TypeError, match=r"^Expected \(Py\)Constraint\n"):
        model.add_constraint(x)
    assert model.num_constraints == 3


def test_add_constraints(model):
    x, y = model.add_variable("x"), model.add_variable("y")
    assert model.add_constraints([x <= 1, y <= 1], None) == ["c0", "c1"]
    # The model's own view is copied before the model is locked.
    assert len(model.add_constraints(model.constraints, "p")) == 2 and model.num_constraints == 4
    other = PyModel(None, PySense.Min, model.environment)
    assert other.add_constraints(model.constraints, None) == [k for k, _ in model.constraints]
    with pytest.raises(PyDuplicateConstraintNameError):
        model.add_constraints([x >= 0, y >= 0], ["new", "c0"])
    assert model.num_constraints == 5 and "new" in model.constraints
    with pytest.raises(PyOrvoModelError, match="names and constraints must have the same length"):
        model.add_constraints([x >= 0], ["a", "b"])
    arr = np.array([x == 1, y == 0], dtype=object)
    assert model.add_constraints(arr, "a") == ["a_0", "a_1"]
