import pytest

from _ov import (PyConstraintCollection, PyEnvironment, PyEvaluationError, PyInvalidToleranceError, PyModel,
                 PySense, PyVariableNotExistingError, PyVtype)
from solution_parts import BIN, INT, solution


@pytest.fixture
def model():
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x", PyVtype.Binary), m.add_variable("y", PyVtype.Binary)
    m.add_variable("n", PyVtype.Integer)
    m.objective = 2 * x + x * y + 3
    m.add_constraint(x + y <= 1, "c1")
    m.add_constraint(y == 0, "c2")
    m.add_constraint(x + y == 1.0000001, "c3")
    return m


def sols():
    return solution([("x", BIN, [0, 1, 1]), ("y", BIN, [0, 0, 1]), ("n", INT, [0, 4, 2])], [5, 6, 7])


def test_evaluate_sample(model):
    s = sols()
    r = model.evaluate_sample(s.samples[2])
    assert (r.obj_value, r.feasible, r.counts, str(r)) == (6.0, False, 7, "[1, 1, 2]")
    assert r.constraints == {"c1": False, "c2": False, "c3": False} and r.variable_bounds["n"] is True
    assert s.obj_values is None and len(s) == 3
    assert model.evaluate_sample(sample=s.samples[1], tol=0).feasible is False   # c3 misses by 1e-7
    assert model.evaluate_sample(s.samples[1]).feasible is True


def test_violated_constraints(model):
    s = sols()
    violated = model.violated_constraints(s.samples[2])
    assert isinstance(violated, PyConstraintCollection) and [n for n, _ in violated.items()] == ["c1", "c2", "c3"]
    assert len(model.violated_constraints(s.samples[1])) == 0
    assert [n for n, _ in model.violated_constraints(s.samples[1], tol=0.0).items()] == ["c3"]
    with pytest.raises(PyInvalidToleranceError):
        model.violated_constraints(s.samples[1], tol=1.5)


@pytest.mark.parametrize("method, missing_error", [("evaluate_sample", PyEvaluationError),
                                                   ("violated_constraints", PyVariableNotExistingError)])
def test_sample_argument(model, method, missing_error):
    with pytest.raises(TypeError) as err:
        getattr(model, method)(sols())
    assert str(err.value) == "'PySolution' object is not an instance of 'PySampleView'"
    assert err.value.__notes__ == ["while processing 'sample'"]
    missing = solution([("x", BIN, [1])], [1])
    with pytest.raises(missing_error):
        getattr(model, method)(missing.samples[0])
    assert getattr(type(model), method).__text_signature__ == "($self, sample, tol=None)"


def test_expression_on_a_sample_view(model):
    s = sols()
    objective = model.objective
    assert [objective.evaluate_sample(v) for v in s.samples] == [3.0, 5.0, 6.0]
    assert objective.evaluate_sample(s.samples[2]) == objective.evaluate_sample({"x": 1, "y": 1})
