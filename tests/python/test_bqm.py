"""Binary quadratic models as parallel arrays to models and back."""

import numpy as np
import pytest

from _ov import (PyBqmTranslator, PyModel, PyModelNotQuadraticError, PyModelNotUnconstrainedError,
                 PyModelSenseNotMinimizeError, PyModelVtypeError, PyQuboTranslator, PySense, PyVariableExistsError,
                 PyVariableNotExistingError, PyVtype)
from qubo_models import drop_first_variable_elsewhere, refused
from support import Holder

B, S, I = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer
to_ov, from_ov = PyBqmTranslator.to_ov, PyBqmTranslator.from_ov


def f(*values):
    return np.array(values, dtype=np.float64)


def u(*values):
    return np.array(values, dtype=np.uint64)


def bqm(names=("a", "b"), vtype=B, offset=0.0, linears=f(), linear_indices=u(), quads=f(), rows=u(), cols=u(),
        name=None):
    return to_ov(names, vtype, offset, linears, linear_indices, quads, rows, cols, name)


def test_class():
    assert PyBqmTranslator.to_ov.__text_signature__ == (
        "(vars, vtype, offset, linears, linear_indices, quads, quads_rows, quads_cols, name)")
    assert PyBqmTranslator.from_ov.__text_signature__ == "(model)"
    assert not PyBqmTranslator.__doc__ and PyBqmTranslator.to_ov.__doc__ is None
    with pytest.raises(TypeError):
        PyBqmTranslator()


@pytest.mark.parametrize("kwargs, objective", [
    ({"names": (), "offset": 1.5}, "1.5"),
    ({"linears": f(1.5, 2.5), "linear_indices": u(0, 0)}, "4 a"),
    ({"linears": f(1, 0, 2), "linear_indices": u(1, 0, 1)}, "3 b"),
    ({"quads": f(3.0), "rows": u(1), "cols": u(0)}, "3 a b"),
    ({"quads": f(3.0, 1.0), "rows": u(0, 1), "cols": u(1, 0)}, "4 a b"),
    ({"quads": f(2.0), "rows": u(0), "cols": u(0)}, "2 a"),
    ({"vtype": S, "quads": f(2.0), "rows": u(0), "cols": u(0)}, "2"),
    ({"vtype": I, "quads": f(2.0), "rows": u(0), "cols": u(0)}, "2 a^2"),
    ({"offset": -0.0, "linears": f(np.nan), "linear_indices": u(1)}, "NaN b"),
])
def test_to_ov(kwargs, objective):
    m = bqm(**kwargs)
    assert str(m.objective) == objective
    vtype, names = kwargs.get("vtype", B), kwargs.get("names", ("a", "b"))
    assert [(v.name, v.vtype) for v in m.environment.variables()] == [(n, vtype) for n in names]
    assert (m.name, m.sense, m.num_constraints, len(m._metadata)) == ("unnamed", PySense.Min, 0, 0)


def test_to_ov_takes_any_layout_of_contiguous_arrays():
    m = bqm(("a", "b"), B, 1, f(1, 2, 3, 4)[::-1][::-1], u(0, 1, 0, 1), np.asfortranarray(f(5)), u(0), u(1), "n")
    assert (str(m.objective), m.name) == ("5 a b + 4 a + 6 b + 1", "n")


@pytest.mark.parametrize("kwargs, error, message, note", [
    ({"names": "ab"}, TypeError, "a str cannot be extracted into a list", "vars"),
    ({"vtype": None}, TypeError, "'None' is not an instance of 'PyVtype'", "vtype"),
    ({"offset": None}, TypeError, "must be real number, not NoneType", "offset"),
    ({"linears": [1.0]}, TypeError, "'list' object is not an instance of 'ndarray'", "linears"),
    ({"linear_indices": np.array([0])}, TypeError,
     "expected an array of dtype uint64 with 1 dimension, got dtype int64 with 1 dimension", "linear_indices"),
    ({"quads": np.zeros((1, 1))}, TypeError,
     "expected an array of dtype float64 with 1 dimension, got dtype float64 with 2 dimensions", "quads"),
    ({"rows": u(0).astype(np.uint32)}, TypeError,
     "expected an array of dtype uint64 with 1 dimension, got dtype uint32 with 1 dimension", "quads_rows"),
    ({"cols": None}, TypeError, "'None' is not an instance of 'ndarray'", "quads_cols"),
    ({"name": 1}, TypeError, "'int' object is not an instance of 'str'", "name"),
    # lengths, then layouts, then indices, then names
    ({"names": ("a", "a"), "linears": f(1, 2, 3), "linear_indices": u(0, 0), "quads": f(1, 2, 3, 4)[::2]}, ValueError,
     "BQM arrays linears and linear_indices differ in length: 3 and 2", None),
    ({"quads": f(1, 2), "rows": u(0, 0), "cols": u(0)}, ValueError,
     "BQM arrays quads and quads_cols differ in length: 2 and 1", None),
    ({"quads": f(1), "rows": u(0, 0), "cols": u(0)}, ValueError,
     "BQM arrays quads and quads_rows differ in length: 1 and 2", None),
    ({"names": ("a", "a"), "linears": f(1, 2, 3, 4)[::2], "linear_indices": u(9, 9)}, TypeError,
     "The given array is not contiguous or is misaligned.", None),
    ({"names": ("a", "a"), "quads": f(1, 2), "rows": u(0, 1, 2, 3)[::2], "cols": u(0, 0)}, TypeError,
     "The given array is not contiguous or is misaligned.", None),
    ({"names": ("a", "a"), "linears": f(1), "linear_indices": u(2)}, IndexError, "index out of bounds: 2, is 2",
     None),
    ({"quads": f(1), "rows": u(0), "cols": u(2**32)}, IndexError, "index out of bounds: 4294967296, is 2", None),
    ({"quads": f(1), "rows": u(2**64 - 1), "cols": u(0)}, IndexError,
     "index out of bounds: 18446744073709551615, is 2", None),
    ({"names": ("a", "a")}, PyVariableExistsError, "variable exists: a", None),
])
def test_to_ov_errors(kwargs, error, message, note):
    with pytest.raises(error) as err:
        bqm(**kwargs)
    assert str(err.value) == message
    assert getattr(err.value, "__notes__", None) == (None if note is None else [f"while processing '{note}'"])


@pytest.fixture
def model():
    return PyModel("m", PySense.Min, None)


def test_from_ov_lists_used_variables_by_first_occurrence(model):
    x, y = model.add_variable("x", B), model.add_variable("y", B)
    model.add_variable("unused", B)
    model.objective = y + 2 * x * y
    assert from_ov(model) == (0.0, [1.0, 0.0], [2.0], [1], [0], B, ["y", "x"])
    model.objective = 5 + 3 * x
    assert from_ov(Holder(_m=model)) == (5.0, [3.0], [], [], [], B, ["x"])
    s, t = model.add_variable("s", S), model.add_variable("t", S)
    model.objective = s * t - t
    assert from_ov(model) == (0.0, [-1.0, 0.0], [1.0], [1], [0], S, ["t", "s"])


def test_constant_objective_has_no_variables(model):
    model.add_variable("s", S)
    assert from_ov(model) == (0.0, [], [], [], [], B, [])
    model.objective = model.objective + 2.5
    assert from_ov(model) == (2.5, [], [], [], [], B, [])


# The QUBO extraction next to the BQM one: the same first three checks, the
# vtype checks in their own words; x + ~x is the QUBO's constant 1.
@pytest.mark.parametrize("kind, error, qubo_message, bqm_message", [
    ("cubic", PyModelNotQuadraticError, "the model is not linear or quadratic", "the model is not linear or quadratic"),
    ("constrained max", PyModelNotUnconstrainedError, "the model is not unconstrained",
     "the model is not unconstrained"),
    ("max", PyModelSenseNotMinimizeError, "the model's sense is not Minimize", "the model's sense is not Minimize"),
    ("mixed", PyModelVtypeError, "unexpected Vtype: model's variables must be a single vtype",
     "unexpected Vtype: variables have different vtypes"),
    ("integer", PyModelVtypeError, "unexpected Vtype: model's vtype must be binary or spin",
     "unexpected Vtype: vtype is not Vtype.BINARY or Vtype.SPIN"),
    ("inverted", PyModelVtypeError, None, "unexpected Vtype: vtype is not Vtype.BINARY or Vtype.SPIN"),
])
def test_from_ov_refusals(model, kind, error, qubo_message, bqm_message):
    refused(kind, model)
    before = str(model)
    for extract, message in ((PyQuboTranslator.from_ov, qubo_message), (from_ov, bqm_message)):
        if message is None:
            assert extract(model).offset == 1.0
            continue
        with pytest.raises(error) as err:
            extract(model)
        assert str(err.value) == message and str(model) == before


def test_from_ov_argument_and_deleted_variables(model):
    with pytest.raises(TypeError) as err:
        from_ov(None)
    assert str(err.value) == "Expected (Py)Model" and err.value.__notes__ == ["while processing 'model'"]
    drop_first_variable_elsewhere(model)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
        from_ov(model)


@pytest.mark.parametrize("vtype", [B, S])
def test_round_trips(vtype):
    rng = np.random.default_rng(7)
    n, terms = 30, 200
    names = [f"v{i}" for i in range(n)]
    rows, cols = rng.integers(0, n, terms).astype(np.uint64), rng.integers(0, n, terms).astype(np.uint64)
    m = bqm(names, vtype, 1.25, rng.normal(size=n), np.arange(n, dtype=np.uint64), rng.normal(size=terms), rows, cols,
            "r")
    out = from_ov(m)
    offset, linear, quads, first, second, vt, used = out
    again = bqm(used, vt, offset, f(*linear), np.arange(len(used), dtype=np.uint64), f(*quads), u(*first),
                u(*second), "r")
    assert again.equal_contents(m) and vt == vtype
    assert from_ov(again) == out
