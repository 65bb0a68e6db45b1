import pytest

from _ov import (PyConstraintCollection, PyEnvironment, PyExpression, PyModel, PyModelMetadata, PySense, PyVariable,
                 PyVariableNotExistingError, PyVtype)
from support import Holder

Min, Max = PySense.Min, PySense.Max


@pytest.fixture
def model(env):
    return PyModel("m", Min, env)


@pytest.fixture
def xy(model):
    return model.add_variable("x"), model.add_variable("y")


class Sub(PyModel):
    pass


def test_class():
    assert PyModel.__module__ == "builtins"
    assert PyModel.__text_signature__ == "(name, sense, env)"
    assert PyModelMetadata.__text_signature__ == "()"


def test_construction_chooses_the_environment(env):
    own1, own2 = PyModel(None, Min, None), PyModel(None, Max, None)
    assert (own1.name, own1.sense, own2.sense) == ("unnamed", Min, Max)
    assert own1.environment != own2.environment
    assert PyModel("", Min, env).name == ""
    assert PyModel("a", Min, Holder(_env=env)).environment == env
    other = PyEnvironment()
    with env:
        active = PyModel(None, Min, None)
        explicit = PyModel(None, Min, other)
    active.add_variable("v")
    assert "v" in env and explicit.environment == other
    assert type(Sub(None, Min, None)) is Sub


@pytest.mark.parametrize("args, message, note", [
    ((1, Min, None), "'int' object is not an instance of 'str'", "name"),
    (("m", None, None), "'None' is not an instance of 'PySense'", "sense"),
    (("m", Min, 3), "Expected (Py)Environment", "env"),
])
def test_construction_errors(args, message, note):
    with pytest.raises(TypeError) as err:
        PyModel(*args)
    assert str(err.value) == message and err.value.__notes__ == [f"while processing '{note}'"]
    with pytest.raises(TypeError):
        PyModel("m", Min)


def test_name_and_sense(model):
    model.name = ""
    assert model.name == ""
    model.sense = Max
    assert model.sense is Max
    model.set_sense(sense=Min)
    assert model.sense is Min


@pytest.mark.parametrize("attr, value, message, note", [
    ("name", None, "'None' is not an instance of 'str'", "name"),
    ("sense", 1, "'int' object is not an instance of 'PySense'", "sense"),
    ("sense", "Max", "'str' object is not an instance of 'PySense'", "sense"),
    ("objective", "x", None, "obj"),
    ("constraints", [], "Expected (Py)ConstraintCollection", "coll"),
    ("_metadata", {}, "'dict' object is not an instance of 'PyModelMetadata'", "metadata"),
])
def test_setter_errors_leave_the_model(model, xy, attr, value, message, note):
    x, _ = xy
    model.add_constraint(x <= 1)
    before = str(model)
    with pytest.raises(TypeError) as err:
        setattr(model, attr, value)
    if message:
        assert str(err.value) == message
    assert err.value.__notes__ == [f"while processing '{note}'"]
    assert str(model) == before


@pytest.mark.parametrize("attr", ["name", "sense", "objective", "constraints", "_metadata"])
def test_deleting_a_property(model, attr):
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        delattr(model, attr)


@pytest.mark.parametrize("attr", ["num_variables", "num_constraints", "environment"])
def test_read_only_properties(model, attr):
    with pytest.raises(AttributeError):
        setattr(model, attr, 1)


def test_objective_view_is_live(model, xy):
    x, y = xy
    view = model.objective
    assert view is not model.objective and isinstance(view, PyExpression)
    model.objective = 3
    assert str(view) == "3"
    model.objective = -0.0
    assert str(model.objective) == "0"
    model.objective = x
    assert str(view) == "x"
    model.objective += y
    assert str(model.objective) == "x + y"
    model.objective = model.objective
    assert str(model.objective) == "x + y"
    view *= 2
    assert str(model.objective) == "2 x + 2 y"


def test_objective_view_outlives_its_model(env):
    view = PyModel(None, Min, env).objective
    assert str(view) == "0"


def test_objective_setter_stores_copies(model, env):
    other = PyEnvironment()
    z = PyVariable("z", PyVtype.Binary, env=other)
    expr = z + 1
    model.objective = expr
    expr += z
    assert str(model.objective) == "z + 1"
    # A variable dropped through another model sharing the environment.
    x = model.add_variable("x")
    sibling = PyModel(None, Min, model.environment)
    sibling.objective = x
    sibling.substitute(x, model.add_variable("w") + 0)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
        model.objective = x
    assert str(model.objective) == "z + 1"


def test_constraints_view_is_live(model, xy):
    x, y = xy
    view = model.constraints
    assert isinstance(view, PyConstraintCollection) and view is not model.constraints
    view.add_constraint(x <= 1, "a")
    model.constraints += [y >= 0]
    assert (model.num_constraints, [k for k, _ in model.constraints]) == (2, ["a", "c1"])
    model.constraints = model.constraints
    assert model.num_constraints == 2
    other = PyModel(None, Min, model.environment)
    other.constraints = model.constraints
    model.add_constraint(x + y == 1, "b")
    assert (other.num_constraints, model.num_constraints) == (2, 3)
    own = PyConstraintCollection()
    own.add_constraint(x == 0, "only")
    model.constraints = Holder(_cc=own)
    own.add_constraint(y == 0, "later")
    assert [k for k, _ in model.constraints] == ["only"]


def test_metadata_is_shared(model):
    md = PyModelMetadata()
    model._metadata = md
    md["k"] = [1]
    first, second = model._metadata, model._metadata
    assert first is not second and first["k"] is md["k"]
    second["k"].append(2)
    assert md["k"] == [1, 2]


def test_counts(model, xy):
    x, y = xy
    model.add_variable("unused")
    assert model.num_variables == 0
    nx = ~x
    model.objective = x + nx + 0 * y
    model.add_constraint(x + y <= 1)
    model.add_constraint(x >= 0)
    assert (model.num_variables, model.num_constraints) == (2, 2)
    w = model.environment.get_variable("unused")
    model.objective = w
    assert model.num_variables == 3


def test_a_variable_made_through_the_environment_joins_the_model(model):
    v = PyVariable("v", PyVtype.Real, env=model.environment)
    model.objective = 2 * v
    assert str(model.objective) == "2 v" and model.get_variable("v").name == "v"


def test_model_argument_copies(model, xy):
    x, y = xy
    model.objective = x
    model._metadata["k"] = 1
    assert model.equal_contents(Holder(_m=model))
    for bad in (Holder(_m=Holder(_m=model)), 1, Holder()):
        with pytest.raises(TypeError) as err:
            model.equal_contents(bad)
        assert str(err.value) == "Expected (Py)Model"

    class Raising:
        @property
        def _m(self):
            raise ValueError("boom")

    with pytest.raises(TypeError) as err:
        model.equal_contents(Raising())
    assert str(err.value) == "Expected (Py)Model" and err.value.__cause__ is None
