import math

import pytest

import transform_passes as tp
from support import outcome, run_fresh

ov = tp.ov
Pipeline = ov.PyPipeline
ToBinaryMin = ov.PyToBinaryMinimizationPipeline
ToUnconstrained = ov.PyToUnconstrainedBinaryPipeline

DRUM = "\U0001F6E2\ufe0f "
GEAR = "\u2699\ufe0f "
LENS = "\U0001F50E "
SPECS = "orvo_model::specs"
MIN_VALUE = "orvo_model::min-value-for-constraint"
MAX_BIAS = "orvo_model::max-bias"
CHECK_SPECS = "orvo_model::check-specs"
CHECK_INFEASIBLE = "orvo_model::check-infeasibile-constraints"


Keyed = tp.Keyed


@pytest.fixture
def model():
    return tp.small_model()


def needs(*names):
    missing = [n for n in names if not hasattr(ov, n)]
    return pytest.mark.skipif(bool(missing), reason=f"not built yet: {missing}")


def test_an_empty_pipeline():
    p = Pipeline(name="", steps=())
    assert (p.name(), p.requires(), p.provides(), p.invalidates(), p.passes()) == ("", [], [], [], [])
    assert str(p) == repr(p) == DRUM + "  \n"
    assert Pipeline.__doc__ == "" and Pipeline.__text_signature__ == "(name, steps)"
    assert Pipeline.add.__text_signature__ == "($self, pass)"
    assert Pipeline.passes.__doc__ == "Materialize the stored steps back into Python wrapper objects."
    assert Pipeline.passes.__text_signature__ == "($self)"


def test_text_of_nested_steps():
    inner = Pipeline("inner", [tp.CountVariables()])
    p = Pipeline("outer", [tp.ScaleObjective(), inner, ov.PyBinarySpinPass(ov.PyVtype.Binary)])
    assert str(p) == (DRUM + "outer  \n"
                      "  " + GEAR + "scale\n"
                      "  " + DRUM + "inner  \n"
                      "    " + LENS + "count\n"
                      "  " + GEAR + "binary-spin")


@pytest.mark.parametrize("steps, requires, provides, invalidates", [
    # A key that one step provides and a later one requires stays in both.
    ([tp.CountVariables(), tp.ReadCount()], ["count-key"], ["count-key", "read-key"], []),
    ([Keyed(["b", "a"], ["z"]), Keyed(["B", "a"], ["z", "y"])], ["B", "a", "b"], [], ["y", "z"]),
    # Meta-analyses only provide; nested pipelines count at every depth.
    ([tp.ListPasses(), Pipeline("in", [Pipeline("deeper", [Keyed(["k"], ["i"]), tp.Choose()])])],
     ["k"], ["list-key"], ["i"]),
    ([ov.PyChangeSensePass(ov.PySense.Min), ov.PyLeToEqConstraintsPass()], [MIN_VALUE], [], [SPECS]),
    ([ToUnconstrained(1.0)], [MAX_BIAS, MIN_VALUE], [CHECK_INFEASIBLE, CHECK_SPECS, MAX_BIAS, MIN_VALUE, SPECS],
     [SPECS]),
    ([ToBinaryMin()], [], [CHECK_SPECS], [SPECS]),
])
def test_keys_are_sorted_unions_at_every_depth(steps, requires, provides, invalidates):
    p = Pipeline("p", steps)
    assert (p.requires(), p.provides(), p.invalidates()) == (requires, provides, invalidates)


@needs("PyMinValueForConstraintAnalysis", "PySpecsAnalysis", "PyMaxBiasAnalysis")
def test_keys_of_the_analysis_classes():
    p = Pipeline("p", [ov.PyMinValueForConstraintAnalysis(), ov.PyLeToEqConstraintsPass()])
    assert p.requires() == p.provides() == [MIN_VALUE]
    p = Pipeline("p", [ov.PySpecsAnalysis(), ov.PyMaxBiasAnalysis(), ov.PyMaxBiasAnalysis()])
    assert p.provides() == [MAX_BIAS, SPECS]


def test_add_clear_and_passes():
    scale = tp.ScaleObjective()
    p = Pipeline("p", [scale])
    assert p.add(ov.PyIntegerToBinaryPass()) is None
    back = p.passes()
    assert back[0] is scale and type(back[1]) is ov.PyIntegerToBinaryPass and back[1] is not p.passes()[1]
    p.clear()
    assert p.passes() == [] and str(p) == DRUM + "p  \n"


def test_a_pipeline_is_copied_when_given_as_a_pass(model):
    inner = Pipeline("inner", [tp.ScaleObjective()])
    outer = Pipeline("outer", [inner])
    branch = ov.PyIfElsePass(lambda m, c: True, inner, [], "ie")
    inner.add(tp.ScaleObjective())
    assert str(outer).count("scale") == 1 and str(branch).count("scale") == 1
    out = ov.PyPassManager([outer, inner, branch]).run(model)
    assert str(out.model.objective) == "16 x y + 16 x"


def test_a_nested_pipeline_comes_back_as_a_copy(model):
    inner = Pipeline("inner", [Pipeline("deeper", [tp.ScaleObjective()]), ov.PyIntegerToBinaryPass()])
    p = Pipeline("p", [tp.ScaleObjective(), inner, ToBinaryMin()])
    inner.add(tp.ScaleObjective())
    back = p.passes()
    assert [type(b) for b in back[1:]] == [Pipeline, Pipeline] and back[1] is not inner
    assert (back[1].name(), back[2].name()) == ("inner", "to-binary-minimization")
    # The copy holds the steps the outer pipeline took, the passes shared.
    assert str(back[1]) == str(Pipeline("inner", inner.passes()[:2]))
    assert back[1].passes()[0].passes()[0] is inner.passes()[0].passes()[0]
    assert str(back[2]) == MINIMIZATION_TEXT
    out = ov.PyPassManager(back).run(model).model
    assert str(out.objective) == "4 x y + 4 x"
    back[1].add(tp.ScaleObjective())
    assert str(p.passes()[1]).count("scale") == 1


def test_a_meta_analysis_sees_nested_pipelines(model):
    nested = Pipeline("nested", [tp.ScaleObjective()])
    ov.PyPassManager([tp.ListPasses(), nested, ToBinaryMin()]).run(model)
    seen = tp.ListPasses.seen
    assert [type(s) for s in seen] == [tp.ListPasses, Pipeline, Pipeline]
    assert [s.name() for s in seen[1:]] == ["nested", "to-binary-minimization"]
    assert str(seen[1]) == str(nested)
    # Inside a pipeline it sees the rest of its own list.
    ov.PyPassManager([Pipeline("outer", [tp.ListPasses(), nested])]).run(model)
    assert [s.name() for s in tp.ListPasses.seen[1:]] == ["nested"]


INVALID = "Invalid pass object of type '{}'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass."


@pytest.mark.parametrize("call, text, note", [
    (lambda: Pipeline("p", tp.ScaleObjective()),
     "'ScaleObjective' object is not an instance of 'Sequence'", "steps"),
    (lambda: Pipeline("p", {tp.ScaleObjective()}), "'set' object is not an instance of 'Sequence'",
     "steps"),
    (lambda: Pipeline("p", "ab"), "a str cannot be extracted into a list", "steps"),
    (lambda: Pipeline("p", [tp.ScaleObjective(), 3]), INVALID.format("builtins.int"), "steps"),
    (lambda: Pipeline(None, []), "'None' is not an instance of 'str'", "name"),
    (lambda: Pipeline("p", []).add(tp.Flip([])), INVALID.format("transform_passes.Flip"), "pass"),
    (lambda: Pipeline("p", []).add([tp.ScaleObjective()]), INVALID.format("builtins.list"), "pass"),
])
def test_argument_errors(call, text, note):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == text
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_binding_errors():
    with pytest.raises(TypeError, match=r"^PyPipeline\.__new__\(\) missing 1 required positional argument: 'steps'$"):
        Pipeline("p")
    with pytest.raises(TypeError, match=r"^PyPipeline\.name\(\) takes 0 positional arguments but 1 was given$"):
        Pipeline("p", []).name(1)


def test_adding_a_pipeline_to_itself_is_refused():
    p = Pipeline("p", [tp.ScaleObjective()])
    with pytest.raises(TypeError) as info:
        p.add(p)
    assert str(info.value) == INVALID.format("builtins.PyPipeline")
    assert info.value.__notes__ == ["while processing 'pass'"]
    assert len(p.passes()) == 1


def nested(levels, name="p"):
    p = Pipeline(f"{name}1", [tp.ScaleObjective()])
    for level in range(2, levels + 1):
        p = Pipeline(f"{name}{level}", [p])
    return p


TOO_DEEP = "transformation error: pipelines and if-else passes nest deeper than 99 levels"


def test_nesting_stops_where_a_run_stops(model):
    # A manager's steps are level 1, so a pipeline may hold 98 more below it.
    deepest = nested(99)
    assert str(ov.PyPassManager([deepest]).run(model).model.objective) == "2 x y + 2 x"
    assert len(str(nested(98, "q")).splitlines()) == 99
    # A branch of a control-flow pass is one level deeper, as in a run.
    branch = ov.PyIfElsePass(lambda m, c: True, [nested(97)], [], "ie")
    assert str(ov.PyPassManager([Pipeline("ok", [branch])]).run(model).model.objective) == "2 x y + 2 x"
    p = Pipeline("p", [tp.ScaleObjective()])
    too_deep = [deepest, ov.PyIfElsePass(lambda m, c: True, [], [nested(98)], "ie"), Pipeline("p", [branch])]
    for make in [lambda s: Pipeline("p", [tp.ScaleObjective(), s]), p.add]:
        for step in too_deep:
            with pytest.raises(ov.PyTransformError) as info:
                make(step)
            assert str(info.value) == TOO_DEEP
    assert len(p.passes()) == 1


def test_shared_pipelines_are_measured_once():
    # Each level holds the one below twice: 2**60 paths, 60 distinct lists.
    p = Pipeline("p", [tp.ScaleObjective()])
    for level in range(60):
        p = Pipeline("p", [p, p])
    assert p.name() == "p"


class Broken(tp.ScaleObjective):
    def name(self):
        raise KeyError("no name")


def test_failing_hooks_leave_the_steps_as_they_were():
    with pytest.raises(ov.PyOrvoModelError) as info:
        Pipeline("p", [tp.ScaleObjective(), Broken()])
    assert str(info.value) == "internal OrvoModel error: 'KeyError: 'no name''"
    assert type(info.value.__cause__) is KeyError
    p = Pipeline("p", [tp.ScaleObjective()])

    class Meddling(tp.ScaleObjective):
        def name(self):
            return p.name()

    for bad, cause in [(Broken(), KeyError), (Meddling(), RuntimeError)]:
        with pytest.raises(ov.PyOrvoModelError) as info:
            p.add(bad)
        assert type(info.value.__cause__) is cause
        assert len(p.passes()) == 1
    assert str(info.value.__cause__) == "Already mutably borrowed"


def test_subclasses():
    class Mine(Pipeline):
        pass

    class Ready(ToBinaryMin):
        pass

    p = Mine("mine", [Ready()])
    assert type(p) is Mine and p.provides() == [CHECK_SPECS]
    assert str(Ready()).startswith(DRUM + "to-binary-minimization  \n")


# ---- predefined pipelines ----

MINIMIZATION_TEXT = (DRUM + "to-binary-minimization  \n"
                     "  " + LENS + "check-specs\n"
                     "  " + GEAR + "change-sense\n"
                     "  " + GEAR + "binary-spin\n"
                     "  " + GEAR + "integer-to-binary")
UNCONSTRAINED_TEXT = (DRUM + "constrained-to-unconstrained  \n"
                      "  " + LENS + "check-specs\n"
                      "  " + LENS + "check-infeasibile-constraints\n"
                      "  " + GEAR + "binary-spin\n"
                      "  " + GEAR + "change-sense\n"
                      "  " + LENS + "specs\n"
                      "  " + GEAR + "ge-to-le-constraints\n"
                      "  " + LENS + "min-value-for-constraint\n"
                      "  " + GEAR + "le-to-eq-constraints\n"
                      "  " + GEAR + "integer-to-binary\n"
                      "  " + LENS + "max-bias\n"
                      "  " + GEAR + "equality-constraints-to-quadratic-penalty")


@pytest.mark.parametrize("make, text, signature", [
    (ToBinaryMin, MINIMIZATION_TEXT, "()"),
    (lambda: ToUnconstrained(penalty_scaling=2), UNCONSTRAINED_TEXT, "(penalty_scaling)"),
])
def test_predefined_pipelines_are_classes_of_their_own(make, text, signature):
    p = make()
    cls = type(p)
    assert str(p) == text
    assert repr(p) == object.__repr__(p) and not issubclass(cls, Pipeline)
    assert cls.__module__ == "builtins" and cls.__text_signature__ == signature
    assert not any(hasattr(p, a) for a in ("name", "requires", "provides", "invalidates", "add", "clear", "passes"))


@pytest.mark.parametrize("args, kind, text", [
    ((), TypeError, "PyToUnconstrainedBinaryPipeline.__new__() missing 1 required positional argument: 'penalty_scaling'"),
    (("2",), TypeError, "must be real number, not str"),
    ((0,), ValueError, "penalty_scaling must be finite and greater than 0, is 0"),
    ((-1.0,), ValueError, "penalty_scaling must be finite and greater than 0, is -1"),
    ((math.nan,), ValueError, "penalty_scaling must be finite and greater than 0, is NaN"),
    ((math.inf,), ValueError, "penalty_scaling must be finite and greater than 0, is inf"),
])
def test_penalty_scaling_errors(args, kind, text):
    with pytest.raises(kind) as info:
        ToUnconstrained(*args)
    assert str(info.value) == text


def test_minimization_takes_no_arguments():
    with pytest.raises(TypeError, match=r"takes 0 positional arguments but 1 was given"):
        ToBinaryMin(1)


def mapped_back_optimum(pipeline, model):
    run = ov.PyPassManager([pipeline]).run(model)
    out = run.model
    back = run.record.backward(tp.best_solution(out, feasible_only=False))
    return out, back, model.evaluate_sample(back.samples[0])


def mixed_model():
    m = ov.PyModel("m", ov.PySense.Max, None)
    x = m.add_variable("x", ov.PyVtype.Integer, 0, 3)
    y = m.add_variable("y", ov.PyVtype.Binary)
    s = m.add_variable("s", ov.PyVtype.Spin)
    m.objective = x + 2 * y + s
    return m, x, y, s


def test_unconstrained_pipeline_solution_maps_back():
    m, x, y, s = mixed_model()
    m.add_constraint(x + y <= 3, "le")
    m.add_constraint(x - s >= 1, "ge")
    m.add_constraint(x + y + s == 2, "eq")
    out, back, result = mapped_back_optimum(ToUnconstrained(1.0), m)
    assert out.num_constraints == 0 and m.num_constraints == 3
    # The best feasible point of the original model: x = 2, y = 1, s = -1.
    assert sorted(back.variable_names) == ["s", "x", "y"] and back.sense == ov.PySense.Max
    assert dict(zip(back.variable_names, back.samples[0])) == {"x": 2, "y": 1, "s": -1}
    assert result.feasible and result.obj_value == 3


def spin_left_constant():
    # Always true; the binary-spin step leaves a constant on the left.
    m = ov.PyModel("m", ov.PySense.Min, None)
    s = m.add_variable("s", ov.PyVtype.Spin)
    m.objective = -1 * s
    m.add_constraint(-2 * s <= 2, "c")
    return m, {"s": 1}, -1


def substituted_left_constant():
    # x = y - 3 <= -1 holds for y = 0..2.
    m = ov.PyModel("m", ov.PySense.Min, None)
    x = m.add_variable("x", ov.PyVtype.Integer, -5, 5)
    y = m.add_variable("y", ov.PyVtype.Integer, 0, 3)
    m.objective = -1 * y
    m.add_constraint(x <= -1, "c")
    m.substitute(x, y - 3)
    return m, {"y": 2}, -2


@pytest.mark.parametrize("make", [spin_left_constant, substituted_left_constant])
def test_unconstrained_pipeline_counts_constants_left_on_constraints(make):
    m, best, value = make()
    _, back, result = mapped_back_optimum(ToUnconstrained(10.0), m)
    assert dict(zip(back.variable_names, back.samples[0])) == best
    assert result.feasible and result.obj_value == value


def test_minimization_pipeline_keeps_constraints_and_maps_back():
    m, x, y, s = mixed_model()
    m.add_constraint(x * y <= 1, "quadratic")
    out, back, result = mapped_back_optimum(ToBinaryMin(), m)
    assert out.num_constraints == 1 and out.sense == ov.PySense.Min
    # Unconstrained over the objective alone: x = 3, y = 1, s = 1.
    assert dict(zip(back.variable_names, back.samples[0])) == {"x": 3, "y": 1, "s": 1}
    assert result.obj_value == 6 and not result.feasible


def binary_model(constraint):
    m = ov.PyModel("m", ov.PySense.Min, None)
    x, y = m.add_variable("x", ov.PyVtype.Binary), m.add_variable("y", ov.PyVtype.Binary)
    m.objective = 3 * x
    if constraint is not None:
        m.add_constraint(constraint(x, y), "c")
    return m


@pytest.mark.parametrize("scaling, objective", [(2, "12 x y - 3 x - 6 y + 6"), (2.5, "15 x y - 4.5 x - 7.5 y + 7.5")])
def test_the_penalty_factor_reaches_the_penalty_step(scaling, objective):
    # 3 x plus the factor times the largest bias (3) times (x + y - 1)^2.
    out = ov.PyPassManager([ToUnconstrained(scaling)]).run(binary_model(lambda x, y: x + y == 1))
    assert str(out.model.objective) == objective


CHECK_FAILED = "transformation error: analysis 'check-specs' failed: model specs do not match the requirements:\n  "
REAL_REFUSED = CHECK_FAILED + "vtypes is 'Binary | Real', expected 'Binary | Spin | Integer'\n"


def with_real(m):
    m.objective += m.add_variable("r", ov.PyVtype.Real, 0, 1)


def with_constraint(make):
    return lambda m: m.add_constraint(make(m.get_variable("x"), m.get_variable("y")), "q")


@pytest.mark.parametrize("pipeline, change, error, text", [
    (ToBinaryMin(), with_real, ov.PyTransformError, REAL_REFUSED),
    (ToUnconstrained(1.0), with_real, ov.PyTransformError, REAL_REFUSED),
    (ToUnconstrained(1.0), with_constraint(lambda x, y: x * y <= 1), ov.PyTransformError,
     CHECK_FAILED + "max constraint degree is '2', expected '1'\n"),
    (ToUnconstrained(1.0), with_constraint(lambda x, y: x + y >= 3), ov.PyModelInfeasibleError,
     "model is infeasible at check-infeasibile-constraints: constraint 'q' is infeasible: LHS range cannot satisfy "
     "'>= 3'"),
])
def test_models_out_of_reach_stop_at_the_checks(pipeline, change, error, text):
    m = binary_model(None)
    change(m)
    with pytest.raises(error) as info:
        ov.PyPassManager([pipeline]).run(m)
    assert str(info.value) == text
    # The failure happened inside the pipeline: its entry is the record's only one.
    assert [str(e) for e in info.value.record.entries] == [f"PipelineEntry({str(pipeline).split()[1]})"]


def test_keys_of_a_pipeline_holding_one_pipeline_twice_level_after_level():
    # 2**60 paths through 61 distinct pipelines: the keys come from each once.
    # In a child interpreter, so that a walk of every path fails by its timeout.
    script = """
import transform_passes as tp
ov = tp.ov
p = ov.PyPipeline("p", [tp.Keyed(["k"], ["i"]), ov.PyMaxBiasAnalysis()])
for level in range(60):
    p = ov.PyPipeline(f"p{level}", [p, p])
ov.PyIfElsePass(None, [p], [], "around")
print(p.requires(), p.provides(), p.invalidates())
"""
    assert outcome(run_fresh(script, timeout=60)) == (0, ["['k']", f"['{MAX_BIAS}']", "['i']"], "")
