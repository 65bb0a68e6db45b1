import gc

import pytest

from _ov import (PyCheckInfeasibleConstraintsAnalysis, PyCheckModelSpecsAnalysis, PyCtype, PyMaxBias,
                 PyMaxBiasAnalysis, PyMinConstraintValues, PyMinValueForConstraintAnalysis, PyModel,
                 PyModelInfeasibleError, PyModelSpecs, PyPassContext, PySense, PySpecsAnalysis, PyTransformError,
                 PyUnbounded, PyVtype)

ANALYSES = [
    (lambda: PyCheckModelSpecsAnalysis(PyModelSpecs(None, None, None, None, None, None)), "check-specs"),
    (PyMaxBiasAnalysis, "max-bias"),
    (PyMinValueForConstraintAnalysis, "min-value-for-constraint"),
    (PySpecsAnalysis, "specs"),
    (PyCheckInfeasibleConstraintsAnalysis, "check-infeasibile-constraints"),
]
CLASSES = [PyCheckModelSpecsAnalysis, PyMaxBiasAnalysis, PyMinValueForConstraintAnalysis, PySpecsAnalysis,
           PyCheckInfeasibleConstraintsAnalysis]
NO_LIMITS = (None, None, None, None, None, None)


def model_with(*constraints, objective=None):
    """A model over integers x in [0, 5], y in [1, 4] and z in [0, inf) with the given constraints."""
    m = PyModel("m", PySense.Min, None)
    v = {"x": m.add_variable("x", PyVtype.Integer, 0, 5), "y": m.add_variable("y", PyVtype.Integer, 1, 4),
         "z": m.add_variable("z", PyVtype.Integer, 0, PyUnbounded)}
    m.objective = objective(v) if objective else 3 * v["x"] - 5 * v["x"] * v["y"] + 2
    for name, make in constraints:
        m.add_constraint(make(v), name)
    return m


def snapshot(m):
    return str(m.objective), [str(c) for c in m.constraints], m._metadata.to_dict()


@pytest.mark.parametrize("make, name", ANALYSES)
def test_identity(make, name):
    a = make()
    key = "orvo_model::" + name
    assert (a.name(), a.provides(), type(a).provides()) == (name, key, key)
    assert a.requires() == [] and a.requires() is not a.requires()
    assert str(a) == "\U0001F50E " + name
    assert repr(a).startswith(f"<builtins.{type(a).__name__} object at ")


@pytest.mark.parametrize("cls", CLASSES)
def test_class_surface(cls):
    assert cls.__module__ == "builtins" and cls.__bases__ == (object,)
    assert cls.__doc__ == ""  # the constructor signature only
    assert cls.__text_signature__ == ("(specs)" if cls is PyCheckModelSpecsAnalysis else "()")
    signatures = {"name": "($self)", "provides": "($cls)", "requires": "($self)", "run": "($self, model, ctx)"}
    for method, text in signatures.items():
        assert getattr(cls, method).__text_signature__ == text and getattr(cls, method).__doc__ is None
    assert [a for a in vars(cls) if not a.startswith("__")] == ["name", "provides", "requires", "run"]


def test_subclasses_keep_the_behaviour():
    class Mine(PyMaxBiasAnalysis):
        pass

    assert Mine.provides() == "orvo_model::max-bias" and str(Mine()) == "\U0001F50E max-bias"
    assert Mine().run(model_with(), PyPassContext()).val == 5.0


@pytest.mark.parametrize("make, expected", [
    (lambda x, y, z: 3 * x - 5 * x * y + 2, 5.0),
    (lambda x, y, z: -7.5 * x * y * z + x, 7.5),
    (lambda x, y, z: 0 * x + 4, 0.0),
])
def test_max_bias(make, expected):
    result = PyMaxBiasAnalysis().run(model_with(objective=lambda v: make(**v)), PyPassContext())
    assert type(result) is PyMaxBias and result.val == expected


def test_min_values_give_a_float_or_the_unbounded_class():
    m = model_with(("sum", lambda v: v["x"] + v["y"] <= 3), ("neg", lambda v: v["x"] - v["z"] >= -1),
                   ("mixed", lambda v: 2 * v["y"] - 3 * v["x"] == 0))
    result = PyMinValueForConstraintAnalysis().run(m, PyPassContext())
    assert type(result) is PyMinConstraintValues
    assert result.vals == {"sum": 1.0, "neg": PyUnbounded, "mixed": -13.0}
    assert result.vals["neg"] is PyUnbounded and result.vals is not result.vals
    assert PyMinValueForConstraintAnalysis().run(model_with(), PyPassContext()).vals == {}


def test_specs_result_is_the_models_specs():
    m = model_with(("sum", lambda v: v["x"] + v["y"] <= 3))
    result, own = PySpecsAnalysis().run(m, PyPassContext()), m.get_specs()
    assert type(result) is PyModelSpecs and result is not own
    fields = ["sense", "vtypes", "constraints", "max_degree", "max_constraint_degree", "max_num_variables"]
    assert [getattr(result, f) for f in fields] == [getattr(own, f) for f in fields]
    assert (result.max_degree, result.max_num_variables, result.constraints) == (2, 2, [PyCtype.LessEqual])


@pytest.mark.parametrize("analysis", [PyCheckModelSpecsAnalysis(PyModelSpecs(PySense.Min, None, None, 2, 1, 3)),
                                      PyCheckInfeasibleConstraintsAnalysis()])
def test_passing_checks_give_none(analysis):
    m = model_with(("sum", lambda v: v["x"] + v["y"] <= 3))
    assert analysis.run(model=m, ctx=PyPassContext()) is None


def test_check_specs_keeps_its_own_copy_of_the_specs():
    specs = PyModelSpecs(PySense.Max, None, None, None, None, None)
    a = PyCheckModelSpecsAnalysis(specs=specs)
    del specs
    gc.collect()
    with pytest.raises(PyTransformError, match="sense is 'Minimize', expected 'Maximize'"):
        a.run(model_with(), PyPassContext())


class Holder:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


@pytest.mark.parametrize("arg", [Holder(_sp=PyModelSpecs(*NO_LIMITS)), None, "specs"])
def test_check_specs_takes_a_specs_instance_only(arg):
    with pytest.raises(TypeError) as info:
        PyCheckModelSpecsAnalysis(arg)
    assert info.value.__notes__ == ["while processing 'specs'"]


@pytest.mark.parametrize("make, name", ANALYSES)
@pytest.mark.parametrize("model, ctx, param", [
    ("model", None, "ctx"),
    (5, "ctx", "model"),
    (5, None, "model"),
    ("holder", "ctx", "model"),
])
def test_run_checks_model_then_ctx(make, name, model, ctx, param):
    m = model_with()
    model = {"model": m, "holder": Holder(_m=m)}.get(model, model)
    ctx = PyPassContext() if ctx == "ctx" else ctx
    with pytest.raises(TypeError) as info:
        make().run(model, ctx)
    assert info.value.__notes__ == [f"while processing '{param}'"]


LINEAR_ONLY = "analysis 'min-value-for-constraint' failed: constraint '{}' contains {} terms. " \
              "This is not supported, constraints must be linear."


@pytest.mark.parametrize("analysis, constraints, error, text", [
    (PyCheckModelSpecsAnalysis(PyModelSpecs(PySense.Max, [PyVtype.Binary], None, 1, None, None)), [],
     PyTransformError,
     "transformation error: analysis 'check-specs' failed: model specs do not match the requirements:\n"
     "  sense is 'Minimize', expected 'Maximize'\n  vtypes is 'Integer', expected 'Binary'\n"
     "  max degree is '2', expected '1'\n"),
    (PyMinValueForConstraintAnalysis(),
     [("ok", lambda v: v["x"] <= 1), ("hi", lambda v: v["x"] * v["y"] * v["z"] <= 1),
      ("quad", lambda v: v["x"] * v["y"] <= 1)],
     PyTransformError, "transformation error: " + LINEAR_ONLY.format("hi", "higher-order")),
    (PyMinValueForConstraintAnalysis(), [("both", lambda v: v["x"] * v["y"] * v["z"] + v["x"] * v["y"] <= 1)],
     PyTransformError, "transformation error: " + LINEAR_ONLY.format("both", "quadratic")),
    (PyCheckInfeasibleConstraintsAnalysis(),
     [("fine", lambda v: v["x"] <= 1), ("low", lambda v: v["x"] + v["y"] <= 0.5), ("eq", lambda v: v["x"] == 9)],
     PyModelInfeasibleError,
     "model is infeasible at check-infeasibile-constraints: constraint 'low' is infeasible: "
     "LHS range cannot satisfy '<= 0.5'"),
])
def test_failures_leave_everything_as_it_was(analysis, constraints, error, text):
    m = model_with(*constraints)
    m._metadata["k"] = "v"
    before, ctx = snapshot(m), PyPassContext()
    for _ in range(2):  # the analysis stays usable
        with pytest.raises(error) as info:
            analysis.run(m, ctx)
        assert str(info.value) == text and not hasattr(info.value, "record")
    assert snapshot(m) == before


@pytest.mark.parametrize("make, name", ANALYSES)
def test_successful_runs_leave_the_model_as_it_was(make, name):
    m = model_with(("sum", lambda v: v["x"] + v["y"] <= 3))
    m._metadata["k"] = "v"
    before = snapshot(m)
    make().run(m, PyPassContext())
    assert snapshot(m) == before


# Plans run through the test extension, whose copy of the module has its own
# classes: the passes come from that copy.
@pytest.fixture
def plans():
    testing = pytest.importorskip("_ov_testing")
    return testing, testing.make_ov_module()


GLYPH = "\U0001F50E "


def test_steps_round_trip_to_new_objects_of_their_class(plans):
    testing, ov = plans
    specs = ov.PyModelSpecs(ov.PySense.Max, None, None, None, None, None)
    for a in [ov.PyCheckModelSpecsAnalysis(specs), ov.PyMaxBiasAnalysis(), ov.PyMinValueForConstraintAnalysis(),
              ov.PySpecsAnalysis(), ov.PyCheckInfeasibleConstraintsAnalysis()]:
        back = testing.step_round_trip(a)
        assert type(back) is type(a) and back is not a and str(back) == str(a)
    m = ov.PyModel("m", ov.PySense.Min, None)
    with pytest.raises(ov.PyTransformError, match="expected 'Maximize'"):
        testing.step_round_trip(ov.PyCheckModelSpecsAnalysis(specs)).run(m, ov.PyPassContext())

    class Mine(ov.PySpecsAnalysis):
        pass

    assert type(testing.step_round_trip(Mine())) is ov.PySpecsAnalysis
    assert testing.step_texts([Mine(), ov.PyCheckInfeasibleConstraintsAnalysis()]) == [
        GLYPH + "specs", GLYPH + "check-infeasibile-constraints"]


def reader_of(ov, keys, seen):
    """An analysis written in Python that reads the results stored before it."""

    class Read(ov.PyAnalysisPass):
        def name(self):
            return "read"

        def requires(self):
            return []

        def provides(self):
            return "read-key"

        def _run(self, model, ctx):
            seen.extend(ctx.require_analysis(k) for k in keys)

    return Read()


def test_plan_steps_store_their_results_for_later_passes(plans):
    testing, ov = plans
    m = ov.PyModel("m", ov.PySense.Min, None)
    x, y = m.add_variable("x", ov.PyVtype.Integer, 0, 3), m.add_variable("y", ov.PyVtype.Integer, 2, 3)
    m.objective = -4 * x * y + x
    m.add_constraint(x + y <= 5, "c")
    keys = ["orvo_model::max-bias", "orvo_model::min-value-for-constraint", "orvo_model::specs",
            "orvo_model::check-specs"]
    seen = []
    plan = [ov.PyMaxBiasAnalysis(), ov.PyMinValueForConstraintAnalysis(), ov.PySpecsAnalysis(),
            ov.PyCheckModelSpecsAnalysis(ov.PyModelSpecs(None, None, None, None, None, None)),
            ov.PyCheckInfeasibleConstraintsAnalysis(), reader_of(ov, keys, seen)]
    ov.PyPassManager(plan).run(m)
    bias, values, specs, check = seen
    assert bias.val == 4.0 and values.vals == {"c": 2.0}
    assert specs.max_degree == 2 and check is None


def test_a_failing_step_ends_the_run(plans):
    testing, ov = plans
    m = ov.PyModel("m", ov.PySense.Min, None)
    x = m.add_variable("x", ov.PyVtype.Binary)
    m.add_constraint(x >= 2, "never")
    seen = []
    with pytest.raises(ov.PyModelInfeasibleError) as info:
        ov.PyPassManager([ov.PyCheckInfeasibleConstraintsAnalysis(), reader_of(ov, [], seen)]).run(m)
    assert "at check-infeasibile-constraints: constraint 'never'" in str(info.value)
    assert seen == []
