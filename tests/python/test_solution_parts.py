"""PySolution(...): a solution from its parts, stored as given."""
import numpy as np
import pytest

from _ov import (PyEnvironment, PyInvalidToleranceError, PyNoActiveEnvironmentFoundError, PySampleIncompatibleVtypeError,
                 PySampleIncorrectLengthError, PySense, PySolution, PyTiming, PyVariable, PyVariableNotExistingError,
                 PyVtype)
from _ov_testing import solution_parts

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real

PARAMS = ["samples", "counts", "raw_energies", "obj_values", "feasible", "constraints", "variables_bounds", "timing",
          "sense", "env", "vtypes", "tol"]


def build(samples, **given):
    return PySolution(samples, *(given.get(p) for p in PARAMS[1:]))


@pytest.fixture
def xy(env):
    return PyVariable("x", B, env=env), PyVariable("y", S, env=env)


def test_signature_and_subclass(env, xy):
    assert PySolution.__text_signature__ == "(" + ", ".join(PARAMS) + ")"

    class Sub(PySolution):
        pass

    assert type(Sub([{"x": 1, "y": 1}], *[None] * 8, env, None, None)) is Sub
    with pytest.raises(TypeError):
        PySolution([])


def test_parts_are_stored_and_identical_samples_merged(env, xy):
    x, y = xy
    timing = PyTiming(2.0)
    s = build([{"x": 1, y: -1}, {x: 0.9999999, "y": -1}, {"x": 0, "y": 1}], env=env, counts=[2, 3, 1],
              raw_energies=[1.5, 9.0, 2.5], obj_values=[0.0, 1.0, 2.0], feasible=[True, False, np.bool_(True)],
              constraints=[{"c": True}, {"c": False}, {"c": True}], variables_bounds={"x": [True, True, False]},
              timing=timing, sense=PySense.Max)
    timing["t"] = 1.0  # the solution holds a copy
    p = solution_parts(s)
    assert p["columns"] == {"x": [1.0, 0.0], "y": [-1.0, 1.0]}
    assert p["kinds"] == {"x": "binary", "y": "spin"}
    assert p["counts"] == [5, 1]
    assert p["raw_energies"] == [1.5, 2.5] and p["obj_values"] == [0.0, 2.0] and p["feasible"] == [True, True]
    assert p["constraints"] == {"c": [True, True]} and p["variable_bounds"] == {"x": [True, False]}
    assert p["sense"] == "Maximize" and p["timing"] == (2.0, {}, None)


def test_empty_samples_ignore_everything_else():
    p = solution_parts(build([], counts=[1, 2], vtypes=[B], tol=5.0, timing=PyTiming(1.0)))
    assert (p["columns"], p["counts"], p["raw_energies"], p["sense"]) == ({}, [], None, "Minimize")
    assert p["timing"] == (1.0, {}, None)


def test_vtypes_follow_the_environment_order(env, xy):
    s = build([{"y": 1, "x": 1}], env=env, vtypes=[S, B])
    assert solution_parts(s)["kinds"] == {"x": "spin", "y": "binary"}


def test_without_environment_the_first_sample_names_the_columns():
    with pytest.raises(PyNoActiveEnvironmentFoundError, match=r"^no active environment found\.$"):
        build([{"b": 1, "a": 2}])
    p = solution_parts(build([{"b": 1, "a": 2.5}], vtypes=[B, R]))
    assert p["columns"] == {"b": [1.0], "a": [2.5]}


def test_active_environment_and_inverted_binary(env, xy):
    x, _ = xy
    nx = ~x
    with env:
        s = build([{"x": 1, "y": 1}])
        t = build([{"x": 1, "y": 1, nx: 0}])
    assert solution_parts(s) == solution_parts(t)
    assert list(solution_parts(t)["columns"]) == ["x", "y"]


@pytest.mark.parametrize("samples, given, error, text", [
    ([{"x": 1, "y": 1, "z": 0}], {"vtypes": [B, B], "counts": [1, 2]}, ValueError,
     "The number of variables does not match the number of variable types."),
    ([{"x": 1, "y": 1}], {"counts": [1, 2]}, ValueError, "counts length does not match number of samples."),
    ([{"x": 1, "y": 1}], {"raw_energies": []}, ValueError, "energies length does not match number of samples."),
    ([{"x": 1, "y": 1}], {"obj_values": [1, 2]}, ValueError, "obj_values length does not match number of samples."),
    ([{"x": 1, "y": 1}], {"feasible": []}, ValueError, "feasible length does not match number of samples."),
    ([{"x": 1}, {"x": 1, "y": 1}], {}, ValueError, "samples have different lengths."),
    ([{"x": 1, "z": 1}], {}, PyVariableNotExistingError, "variable does not exist: z"),
    ([{"x": 1}], {"vtypes": [B]}, PySampleIncorrectLengthError,
     "sample incorrect length: variable 'y' has 0 values, expected 1"),
    ([{"x": 0.5, "y": 1}], {}, PySampleIncompatibleVtypeError, "sample contains incompatible variable assignments"),
    ([{"x": 0, "y": 1}], {"tol": 2.0}, PyInvalidToleranceError, r"invalid tolerance: tol must be in \[0.0, 1.0\)."),
    ([{"x": 1, "y": 1}], {"constraints": []}, ValueError, "constraints length does not match number of samples."),
    ([{"x": 1, "y": 1}, {"x": 0, "y": 1}], {"constraints": [{"c": True}, {"d": True}]}, ValueError,
     "constraints at key 'c' length does not match number of samples."),
    ([{"x": 1, "y": 1}], {"variables_bounds": {"x": [True], "y": []}}, ValueError,
     "variables_bounds at index '1' length does not match number of samples."),
])
def test_build_errors(env, xy, samples, given, error, text):
    with pytest.raises(error, match="^" + text + "$"):
        build(samples, env=env, **given)


def test_a_column_left_without_a_vtype_is_refused(env, xy, capfd):
    # x takes the InvertedBinary vtype and no values, y the Binary one: z has
    # values but no vtype.
    PyVariable("z", B, env=env)
    with pytest.raises(ValueError, match="^The number of variables does not match the number of variable types.$"):
        build([{"y": 1, "z": 1}], env=env, vtypes=[PyVtype.InvertedBinary, B])
    assert "panicked" not in capfd.readouterr().err


def test_a_variable_named_twice(env, xy):
    x, _ = xy
    with pytest.raises(PySampleIncorrectLengthError, match="^sample incorrect length: variable 'x' named twice$"):
        build([{"x": 1, x: 1}], env=env, vtypes=[B, S])


def test_real_columns_accept_any_tolerance(env):
    PyVariable("r", R, env=env)
    assert solution_parts(build([{"r": 0.25}], env=env, tol=2.0))["columns"] == {"r": [0.25]}


@pytest.mark.parametrize("param, value, error, text", [
    ("samples", None, TypeError, "'None' is not an instance of 'Sequence'"),
    ("samples", [[1]], TypeError, "'list' object is not an instance of 'dict'"),
    ("samples", [{1: 1.0}], TypeError, "keys have to be 'str' or 'Variable'"),
    ("counts", "12", TypeError, "a str cannot be extracted into a list"),
    ("counts", {1}, TypeError, "'set' object is not an instance of 'Sequence'"),
    ("counts", [-1], OverflowError, None),
    ("counts", [2.0], TypeError, None),
    ("feasible", [1], TypeError, "'int' object is not an instance of 'bool'"),
    ("constraints", [{"c": 1}], TypeError, "'int' object is not an instance of 'bool'"),
    ("constraints", [{1: True}], TypeError, "'int' object is not an instance of 'str'"),
    ("variables_bounds", [("x", [True])], TypeError, "'list' object is not an instance of 'dict'"),
    ("variables_bounds", {"x": "TT"}, TypeError, "a str cannot be extracted into a list"),
    ("timing", 1.0, TypeError, "'float' object is not an instance of 'PyTiming'"),
    ("vtypes", ["Binary"], TypeError, "'str' object is not an instance of 'PyVtype'"),
    ("env", 3, TypeError, "Expected (Py)Environment"),
])
def test_argument_errors(param, value, error, text):
    args = {p: None for p in PARAMS}
    args["samples"] = [{"x": 1.0}]
    args[param] = value
    with pytest.raises(error) as info:
        PySolution(**args)
    assert text is None or str(info.value) == text
    assert info.value.__notes__ == [f"while processing '{param}'"]


def test_tuples_and_int_tolerance_are_accepted(env, xy):
    s = PySolution(({"x": 1, "y": 1},), (4,), None, None, None, None, None, None, None, env, None, 0)
    assert solution_parts(s)["counts"] == [4]
