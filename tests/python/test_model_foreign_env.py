"""A model may hold an objective or constraints whose expressions belong to
another environment than its own. Whatever reads them keeps their variables
(through the expression's own environment or its names) or refuses the model;
none may read their indices as the model's own variables."""

import pytest

import _ov as ov
from _ov import PyDifferentEnvsError, PyEnvironment, PyModel, PySense, PyVariable, PyVtype
from solution_parts import BIN, solution

B = PyVtype.Binary

OBJECTIVE_LINE = {"objective": "3 * z", "constraint": "2 * x", "both": "3 * z"}
CONSTRAINT_LINE = {"objective": None, "constraint": "c: z <= 0", "both": "c: z <= 0"}


def foreign_model(where, foreign_vtype=B):
    """The model's own x and the other environment's z both have index 0."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    x = m.add_variable("x")
    z = PyVariable("z", foreign_vtype, env=PyEnvironment())
    m.objective = 2 * x if where == "constraint" else 3 * z
    if where != "objective":
        m.add_constraint(z <= 0, "c")
    return m


def model_text(where, sense="Minimize", objective=None):
    text = f"Model: m\n{sense}\n  {objective or OBJECTIVE_LINE[where]}\n"
    if CONSTRAINT_LINE[where]:
        text += f"Subject To\n  {CONSTRAINT_LINE[where]}\n"
    return text + "Binary\n  x"


def expressions(m):
    return [m.objective] + [c.lhs for _, c in m.constraints.items()]


@pytest.mark.parametrize("where", OBJECTIVE_LINE)
def test_deep_clone_keeps_the_variables_of_other_environments(where):
    m = foreign_model(where)
    clone = m.deep_clone()
    assert str(m) == str(clone) == model_text(where)
    assert clone.equal_contents(m) and m.equal_contents(clone)
    source_envs = [e.environment for e in expressions(m)]
    clone_envs = [e.environment for e in expressions(clone)]
    for source, copied in zip(source_envs, clone_envs):
        own = source == m.environment
        assert (copied == clone.environment) == own
        assert copied != source and copied != m.environment
    # Expressions that shared an environment share its one clone.
    assert (clone_envs[0] == clone_envs[-1]) == (source_envs[0] == source_envs[-1])
    # Nothing is shared: a variable added to a cloned environment stays there.
    foreign = next(e for e in clone_envs if e != clone.environment)
    PyVariable("w", B, env=foreign)
    assert [v.name for v in next(e for e in source_envs if e != m.environment).variables()] == ["z"]


@pytest.mark.parametrize("where", OBJECTIVE_LINE)
def test_a_pipeline_works_on_the_variables_of_other_environments(where):
    m = foreign_model(where)
    out = ov.PyPassManager([ov.PyChangeSensePass(PySense.Max)]).run(m).model
    negated = "-" + OBJECTIVE_LINE[where]
    assert str(out) == model_text(where, "Maximize", negated)
    assert str(m) == model_text(where)


REFUSALS = {
    "encode": lambda m, path: m.encode(),
    "serialize": lambda m, path: m.serialize(compress=False),
    "lp": lambda m, path: ov.PyLpTranslator.from_ov(m),
    "lp file": lambda m, path: ov.PyLpTranslator.from_ov(m, path),
    "mps": lambda m, path: ov.PyMpsTranslator.from_ov(m),
    "mps file": lambda m, path: ov.PyMpsTranslator.from_ov(m, path),
    "qubo": lambda m, path: ov.PyQuboTranslator.from_ov(m),
    "bqm": lambda m, path: ov.PyBqmTranslator.from_ov(m),
}


@pytest.mark.parametrize("where", OBJECTIVE_LINE)
@pytest.mark.parametrize("consumer", REFUSALS)
def test_writers_by_index_refuse_other_environments(where, consumer, tmp_path):
    # A blob or a file names variables by the model's environment: the
    # expression of another one cannot be written there.
    path = tmp_path / "out"
    with pytest.raises(PyDifferentEnvsError) as err:
        REFUSALS[consumer](foreign_model(where), path)
    assert type(err.value) is PyDifferentEnvsError
    assert str(err.value) == "different environments encountered"
    assert not path.exists()


def test_the_refusal_comes_first():
    # Also before the reasons these writers have of their own: a constrained
    # or maximized model for QUBO and BQM, a model name with a line break.
    m = foreign_model("both")
    m.name = "two\nlines"
    m.sense = PySense.Max
    for consumer in REFUSALS:
        with pytest.raises(PyDifferentEnvsError):
            REFUSALS[consumer](m, None)


def test_walks_tell_equal_indices_of_two_environments_apart():
    m = foreign_model("constraint", PyVtype.Integer)
    assert [(v.name, v.vtype) for v in m.variables()] == [("x", B), ("z", PyVtype.Integer)]
    assert m.vtypes() == [B, PyVtype.Integer] and m.num_variables == 2
    assert m.get_specs().max_num_variables == 2


def test_evaluation_reads_each_expression_through_its_own_environment():
    # The model's own z has index 1, the objective's z index 0 as x: each is
    # read by its name, and x is not read as z nor z as x.
    m = PyModel("m", PySense.Min, PyEnvironment())
    x = m.add_variable("x")
    m.add_variable("z")
    m.objective = 3 * PyVariable("z", B, env=PyEnvironment()) + 0
    m.add_constraint(x <= 0, "c")
    s = solution([("x", BIN, [1, 0]), ("z", BIN, [0, 1])], [1, 1])
    r = m.evaluate(s)
    assert list(r.obj_values) == [0.0, 3.0]
    assert [(v.constraints["c"], v.feasible) for v in r.results] == [(False, False), (True, True)]
    assert [(v.obj_value, v.feasible) for v in (m.evaluate_sample(s.samples[k]) for k in (0, 1))] == [
        (0.0, False), (3.0, True)]
    assert [n for n, _ in m.violated_constraints(s.samples[0]).items()] == ["c"]
