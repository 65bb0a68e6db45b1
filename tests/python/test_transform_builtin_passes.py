import math

import pytest

from _ov import (PyBinarySpinPass, PyChangeSensePass, PyEqualityConstraintsToQuadraticPenaltyPass,
                 PyGeToLeConstraintsPass, PyIntegerToBinaryPass, PyLeToEqConstraintsPass, PyMaxBiasAnalysis,
                 PyMinValueForConstraintAnalysis, PyModel, PyPassContext, PyReduceInvertedBinaryPass, PySense,
                 PySolution, PyTransformError, PyVtype)

import _ov

tp = pytest.importorskip("transform_passes")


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


# ---- forward and backward from Python, checked by brute force ----

def integer_model(unused=False):
    m = PyModel("m", PySense.Max, None)
    x, y = m.add_variable("x", PyVtype.Integer, 0, 3), m.add_variable("y", PyVtype.Integer, -2, 1)
    if unused:  # expanded with the environment, though no solution of the output can hold its bits
        m.add_variable("u", PyVtype.Integer, 0, 5)
    m.objective = 2 * x - x * y + 3 * y
    m.add_constraint(x + y <= 2, "le")
    return m


def inverted_model():
    m = PyModel("m", PySense.Min, None)
    x, y = m.add_variable("x", PyVtype.Binary), m.add_variable("y", PyVtype.Binary)
    m.objective = 3 * x.inv() * y - 2 * x - y.inv()
    m.add_constraint(x.inv() + y >= 1, "ge")
    return m


def equality_model(sense=PySense.Min):
    m = PyModel("m", sense, None)
    x, y, z = (m.add_variable(n, PyVtype.Binary) for n in "xyz")
    m.objective = 2 * x - 3 * y + x * z - z
    m.add_constraint(x + y + z == 1, "eq")
    return m


def context(model, *analyses):
    return _ov.PyPassManager(list(analyses)).run(model).context if analyses else PyPassContext()


@pytest.mark.parametrize("make_pass, make_model, analyses", [
    (PyIntegerToBinaryPass, integer_model, []),
    (PyIntegerToBinaryPass, lambda: integer_model(unused=True), []),
    (PyLeToEqConstraintsPass, integer_model, [PyMinValueForConstraintAnalysis]),
    (PyReduceInvertedBinaryPass, inverted_model, []),
    (lambda: PyEqualityConstraintsToQuadraticPenaltyPass(2), equality_model, [PyMaxBiasAnalysis]),
    # On a Max model the penalty is taken from the objective.
    (lambda: PyEqualityConstraintsToQuadraticPenaltyPass(2), lambda: equality_model(PySense.Max),
     [PyMaxBiasAnalysis]),
    (lambda: PyChangeSensePass(PySense.Min), integer_model, []),
    (lambda: PyChangeSensePass(PySense.Max), inverted_model, []),
])
def test_the_optimum_maps_back_to_the_optimum(make_pass, make_model, analyses):
    p, model = make_pass(), make_model()
    before = (str(model.objective), [str(c) for c in model.constraints])
    out, artifact = p.forward(model, context(model, *(a() for a in analyses)))
    assert (str(model.objective), [str(c) for c in model.constraints]) == before
    # The bytes a record keeps give the same mapping back.
    artifact = type(artifact).deserialize(artifact.serialize())
    best = tp.best_solution(out, _ov)
    back = type(p).backward(artifact, best)
    assert back is not best and sorted(back.variable_names) == sorted(v.name for v in model.variables())
    mapped = model.evaluate_sample(back.samples[0])
    optimum = model.evaluate_sample(tp.best_solution(model, _ov).samples[0])
    assert mapped.feasible and mapped.obj_value == optimum.obj_value
    # Objective values and sense come back in the original's terms too.
    assert back.sense == model.sense and list(back.obj_values) == [mapped.obj_value]


# ---- artifacts: their values, their bytes and their records ----

def spin_pair():
    m = PyModel("m", PySense.Min, None)
    x, y = m.add_variable("x", PyVtype.Spin), m.add_variable("y", PyVtype.Spin)
    m.objective = x * y + x
    return m


INTEGER_MAPS = {"varmap": {"x": {"x_b0": 1, "x_b1": 2}, "y": {"y_b0": 1, "y_b1": 2}}, "offsetmap": {"x": 0, "y": -2}}


@pytest.mark.parametrize("make_pass, make_model, analyses, tag, fields", [
    (lambda: PyBinarySpinPass(PyVtype.Binary, "b"), spin_pair, [], "binary-spin",
     {"map": {"x": "b_x", "y": "b_y"}, "old_vtype": PyVtype.Spin, "new_vtype": PyVtype.Binary}),
    (lambda: PyChangeSensePass(PySense.Min), integer_model, [], "change-sense", {"did_change": True}),
    (lambda: PyChangeSensePass(PySense.Max), integer_model, [], "change-sense", {"did_change": False}),
    (PyIntegerToBinaryPass, integer_model, [], "integer-to-binary", INTEGER_MAPS),
    # The le-to-eq pass files its artifact under the penalty pass's tag.
    (PyLeToEqConstraintsPass, integer_model, [PyMinValueForConstraintAnalysis],
     "equality-constraints-to-quadratic-penalty", {"slackvars": ["slack_le"]}),
    (PyReduceInvertedBinaryPass, inverted_model, [], "reduce-inverted-binary", {}),
    (lambda: PyEqualityConstraintsToQuadraticPenaltyPass(1), equality_model, [PyMaxBiasAnalysis],
     "equality-constraints-to-quadratic-penalty", {}),
    (PyGeToLeConstraintsPass, inverted_model, [], "ge-to-le-constraints", {}),
])
def test_artifacts_round_trip_through_bytes_and_records(make_pass, make_model, analyses, tag, fields):
    model = make_model()
    _, artifact = make_pass().forward(model, context(model, *(a() for a in analyses)))
    data = artifact.serialize()
    again = type(artifact).deserialize(data)
    assert type(again) is type(artifact) and again.serialize() == data
    assert {f: getattr(artifact, f) for f in fields} == {f: getattr(again, f) for f in fields} == fields
    # A run records the same bytes, and they restore into the same class.
    entry = _ov.PyPassManager([a() for a in analyses] + [make_pass()]).run(make_model()).record.entries[-1]
    assert (entry.artifact.type_tag, entry.artifact.data) == ("orvo_model::" + tag, data)
    restored = entry.artifact.restore()
    assert type(restored) is type(artifact) and restored.serialize() == data
    if fields:
        with pytest.raises(PyTransformError, match="^transformation error: "):
            type(artifact).deserialize(b"\xff\xff corrupt")
