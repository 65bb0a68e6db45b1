import math

import pytest

from _ov import (PyBinarySpinPass, PyChangeSensePass, PyEqualityConstraintsToQuadraticPenaltyPass,
                 PyGeToLeConstraintsPass, PyIntegerToBinaryPass, PyLeToEqConstraintsPass, PyModel, PyPassContext,
                 PyReduceInvertedBinaryPass, PySense, PySolution, PyTransformError, PyVtype)

import _ov


@pytest.fixture
def spin_model():
    m = PyModel("m", PySense.Min, None)
    x, y = m.add_variable("x", PyVtype.Spin), m.add_variable("y", PyVtype.Spin)
    m.objective = x * y + x
    return m


@pytest.mark.parametrize("p, name, requires, invalidates", [
    (PyBinarySpinPass(PyVtype.Binary), "binary-spin", [], []),
    (PyChangeSensePass(PySense.Max), "change-sense", [], ["orvo_model::specs"]),
    (PyReduceInvertedBinaryPass(), "reduce-inverted-binary", [], []),
    (PyIntegerToBinaryPass(), "integer-to-binary", [], []),
    (PyEqualityConstraintsToQuadraticPenaltyPass(2), "equality-constraints-to-quadratic-penalty",
     ["orvo_model::max-bias"], []),
    (PyGeToLeConstraintsPass(), "ge-to-le-constraints", [], []),
    (PyLeToEqConstraintsPass(), "le-to-eq-constraints", ["orvo_model::min-value-for-constraint"], []),
])
def test_identity(p, name, requires, invalidates):
    assert (p.name(), p.requires(), p.invalidates()) == (name, requires, invalidates)
    assert str(p) == "\u2699\ufe0f " + name
    assert p.invalidates() is not p.invalidates()


def test_settings():
    p = PyBinarySpinPass(vtype=PyVtype.Spin, prefix="")
    assert p.vtype is PyVtype.Spin and p.prefix == ""
    assert PyBinarySpinPass(PyVtype.Binary).prefix is None
    assert PyChangeSensePass(PySense.Max).sense is PySense.Max
    assert PyEqualityConstraintsToQuadraticPenaltyPass(2).penalty_scaling == 2.0
    assert PyBinarySpinPass.__text_signature__ == "(vtype, prefix=None)"
    assert PyBinarySpinPass.backward.__text_signature__ == "($cls, artifact, solution)"


@pytest.mark.parametrize("value, text", [(0, "0"), (-1.5, "-1.5"), (math.nan, "NaN"), (math.inf, "inf")])
def test_penalty_scaling_must_be_finite_and_positive(value, text):
    with pytest.raises(ValueError) as info:
        PyEqualityConstraintsToQuadraticPenaltyPass(value)
    assert str(info.value) == f"penalty_scaling must be finite and greater than 0, is {text}"


@pytest.mark.parametrize("make", [lambda: PyBinarySpinPass(PyVtype.Binary, 3), lambda: PyChangeSensePass("Maximize")])
def test_wrong_settings_are_type_errors(make):
    with pytest.raises(TypeError):
        make()


def test_binary_spin_forward_and_backward(spin_model):
    out, art = PyBinarySpinPass(PyVtype.Binary).forward(spin_model, PyPassContext())
    assert out is not spin_model and str(spin_model.objective) == "x y + x"
    assert art.map == {"x": "x_x", "y": "x_y"}
    assert (art.old_vtype, art.new_vtype) == (PyVtype.Spin, PyVtype.Binary)
    again = type(art).deserialize(art.serialize())
    assert again.map == art.map and type(again) is type(art)
    sol = PySolution.from_dict({"x_x": 1, "x_y": 0}, out.environment, None, None, None, None, None, None)
    back = PyBinarySpinPass.backward(again, sol)
    assert back is not sol and sorted(back.variable_names) == ["x", "y"]


def test_change_sense_forward(spin_model):
    out, art = PyChangeSensePass(PySense.Max).forward(spin_model, PyPassContext())
    assert (spin_model.sense, out.sense, art.did_change) == (PySense.Min, PySense.Max, True)


def test_forward_failures_and_argument_checks(spin_model):
    with pytest.raises(PyTransformError, match="^transformation error: "):
        PyBinarySpinPass(PyVtype.Integer).forward(spin_model, PyPassContext())
    with pytest.raises(TypeError, match="ctx"):
        PyGeToLeConstraintsPass().forward(spin_model, None)
    _, le_art = PyGeToLeConstraintsPass().forward(spin_model, PyPassContext())
    sol = PySolution.from_dict({"x": 1}, spin_model.environment, None, None, None, None, None, None)
    with pytest.raises(TypeError, match="PyArtifact"):
        PyIntegerToBinaryPass.backward(le_art, sol)
    assert PyGeToLeConstraintsPass.backward(le_art, sol) is not sol


def test_artifact_classes():
    _, art = PyGeToLeConstraintsPass().forward(PyModel("m", PySense.Min, None), PyPassContext())
    assert type(art).__name__ == "PyArtifact" and not hasattr(_ov, "PyArtifact")
    assert art.serialize() == b"" and type(type(art).deserialize(b"anything")) is type(art)
    with pytest.raises(TypeError):
        type(art)()
    with pytest.raises(TypeError):
        type(art).deserialize(bytearray())
