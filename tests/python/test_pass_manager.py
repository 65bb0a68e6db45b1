import warnings

import pytest

testing = pytest.importorskip("_ov_testing")
import transform_passes as tp  # noqa: E402

ov = tp.ov
Manager = ov.PyPassManager

INVALID = "Invalid pass object of type '{}'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass."


def alternatives(vec, single):
    return ("failed to extract enum PassIn ('PassVec | Single')\n"
            "- variant PassVec (PassVec): TypeError: failed to extract field PassIn::PassVec.0, caused by "
            f"TypeError: {vec}\n"
            "- variant Single (Single): TypeError: failed to extract field PassIn::Single.0, caused by "
            f"TypeError: {single}")


@pytest.fixture
def model():
    m = tp.small_model()
    m.add_constraint(m.get_variable("x") + m.get_variable("y") <= 1, "c")
    return m


def solution_for(model):
    return ov.PySolution.from_dict({"x": 1, "y": 0}, model.environment, None, None, None, None, None, None)


class Logged(tp.ScaleObjective):
    """Notes every hook called on it."""

    def __init__(self, log):
        self.log = log

    def name(self):
        self.log.append("name")
        return "logged"

    def _forward(self, model, ctx):
        self.log.append("forward")
        return super()._forward(model, ctx)


class Hooked(tp.ScaleObjective):
    """Runs `action(model)` inside its forward hook."""

    def __init__(self, action):
        self.action = action

    def _forward(self, model, ctx):
        self.action(model)
        return model, tp.Flip([])


def test_classes():
    assert Manager.__doc__ == "" and Manager.__module__ == "builtins"
    assert Manager.__text_signature__ == "(passes)"
    assert [getattr(Manager, m).__text_signature__ for m in ("add", "run", "backwards")] == [
        "($self, pass)", "($self, model)", "($self, solution, ir)"]
    assert Manager.add.__doc__.endswith("Append a pass to the manager.")
    Output = ov.PyTransformationOutput
    assert Output.__doc__ is None and Output.__module__ == "builtins"
    assert sorted(n for n in vars(Output) if not n.startswith("__")) == ["context", "model", "record"]
    assert Output.model.__doc__ == "Return the transformed model."
    for cls in (Manager, Output):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    with pytest.raises(TypeError):
        Output()


@pytest.mark.parametrize("passes", [None, [], ()])
def test_empty_plans(passes):
    pm = Manager(passes)
    assert str(pm) == repr(pm) == "PassManager\n"


def test_plans_from_a_sequence_one_pass_and_add():
    one = Manager(tp.ScaleObjective())
    assert str(one) == "PassManager\n\u2699\ufe0f scale"
    pm = Manager((tp.CountVariables(), tp.ScaleObjective()))
    assert pm.add(ov.PyBinarySpinPass(ov.PyVtype.Spin)) is None
    assert str(pm) == repr(pm) == "PassManager\n\U0001F50E count\n\u2699\ufe0f scale\n\u2699\ufe0f binary-spin"


class LyingList(list):
    """A list that reports far more items than it holds."""

    def __len__(self):
        return 2**40


def test_a_length_is_only_a_hint():
    pm = Manager(LyingList([tp.ScaleObjective()]))
    assert str(pm) == "PassManager\n\u2699\ufe0f scale"


@pytest.mark.parametrize("passes, text", [
    (3, alternatives("'int' object is not an instance of 'Sequence'", INVALID.format("builtins.int"))),
    ("scale", alternatives("a str cannot be extracted into a list", INVALID.format("builtins.str"))),
    ([tp.ScaleObjective(), 3], alternatives(INVALID.format("builtins.int"), INVALID.format("builtins.list"))),
])
def test_passes_that_fit_no_form(passes, text):
    with pytest.raises(TypeError) as info:
        Manager(passes)
    assert str(info.value) == text
    assert info.value.__notes__ == ["while processing 'passes'"]


def test_argument_errors():
    with pytest.raises(TypeError):
        Manager()
    log = []
    with pytest.raises(TypeError):
        Manager([Logged(log), object()])
    assert log == []  # refused before any element is converted
    pm = Manager([tp.ScaleObjective()])
    with pytest.raises(TypeError) as info:
        pm.add(3)
    assert str(info.value) == INVALID.format("builtins.int") and info.value.__notes__ == ["while processing 'pass'"]
    with pytest.raises(ov.PyOrvoModelError):
        pm.add(ov.PyTransformationPass())  # its hooks are missing
    assert str(pm) == "PassManager\n\u2699\ufe0f scale"


def test_hooks_answer_once_at_conversion():
    log = []
    pm = Manager([Logged(log)])
    pm.add(Logged(log))
    assert log == ["name", "name"]
    m = ov.PyModel("m", ov.PySense.Min, None)
    pm.run(m)
    pm.run(m)
    assert log == ["name", "name"] + ["forward"] * 4


def test_an_empty_plan_copies_the_model_into_a_new_environment(model):
    model._metadata["k"] = "v"
    out = Manager(None).run(model)
    m = out.model
    assert m.equal_contents(model) and m.name == "m"
    assert m.environment.id != model.environment.id
    assert out.record.entries == [] and m._metadata.to_dict() == {}
    with pytest.raises(ov.PyTransformError):
        out.context.require_analysis("count-key")
    assert model._metadata.to_dict() == {"k": "v"}


def test_run_transforms_a_copy_and_hands_out_fresh_objects(model):
    before = model.encode()
    out = Manager([tp.CountVariables(), tp.ScaleObjective()]).run(model)
    assert model.encode() == before
    a, b = out.model, out.model
    assert a is not b and a.equal_contents(b) and str(a.objective) == "2 x y + 2 x"
    a.objective = a.objective * 0
    a.add_constraint(a.get_variable("x") >= 0, "d")
    assert str(b.objective) == str(out.model.objective) == "2 x y + 2 x" and out.model.num_constraints == 1
    a.add_variable("z")  # one environment, the run's own
    assert b.environment == out.model.environment and b.get_variable("z") is not None
    assert model.environment != a.environment and model.num_variables == 2
    assert out.record is not out.record and [str(e) for e in out.record.entries] == [
        "AnalysisEntry(count)", "TransformEntry(scale)"]
    assert out.context is not out.context and out.context.require_analysis("count-key") == "m"


def test_runs_start_afresh(model):
    pm = Manager([tp.CountVariables()])
    first, second = pm.run(model), pm.run(model)
    assert first.model.environment != second.model.environment
    assert len(second.record.entries) == 1


def test_run_takes_a_model_only(model):
    class Holder:
        _m = model

    with pytest.raises(TypeError) as info:
        Manager(None).run(Holder())
    assert str(info.value) == f"'{Holder.__qualname__}' object is not an instance of 'PyModel'"
    assert info.value.__notes__ == ["while processing 'model'"]


def test_an_unmet_requirement_fails_before_any_step(model):
    log = []
    with pytest.raises(ov.PyTransformError) as info:
        Manager([Logged(log), tp.ReadCount()]).run(model)
    assert str(info.value) == ("transformation error: transformation error: "
                               "pass 'read' requires 'count-key' to be satisfied first")
    assert not hasattr(info.value, "record") and log == ["name"]


@pytest.mark.parametrize("plan, entries, nested", [
    (lambda: [tp.CountVariables(), tp.ScaleObjective(), tp.Raising()],
     ["AnalysisEntry(count)", "TransformEntry(scale)"], None),
    (lambda: [tp.CountVariables(), ov.PyIfElsePass(lambda m, c: True, [tp.ScaleObjective(), tp.Raising()], [], "ie")],
     ["AnalysisEntry(count)", "ControlFlowEntry(ie)"], ["TransformEntry(scale)"]),
])
def test_a_failed_step_carries_the_partial_record(model, plan, entries, nested):
    before = model.encode()
    pm = Manager(plan())
    text = str(pm)
    with pytest.raises(ov.PyTransformError) as info:
        pm.run(model)
    assert str(info.value).startswith("transformation error: internal OrvoModel error: 'KeyError: 'broken hook''")
    assert isinstance(info.value.__cause__, KeyError)
    record = info.value.record
    assert type(record) is ov.PyTransformationRecord and [str(e) for e in record.entries] == entries
    if nested is not None:
        assert [str(e) for e in record.entries[-1].record.entries] == nested
    assert model.encode() == before and str(pm) == text


def test_records_map_back_like_the_manager(model):
    out = Manager([tp.CountVariables(), tp.ScaleObjective(), ov.PyBinarySpinPass(ov.PyVtype.Spin)]).run(model)
    spins = ov.PySolution.from_dict({"s_x": 1, "s_y": -1}, out.model.environment, None, None, None, None, None,
                                    None)
    decoded = ov.PyTransformationRecord.decode(out.record.encode())
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        back = Manager(None).backwards(spins, out)
    assert back is not spins and sorted(back.variable_names) == ["x", "y"]
    for other in (out.record.backward(spins), decoded.backward(spins)):
        assert other.encode() == back.encode()


@pytest.mark.parametrize("args, note", [(lambda s, o: (s, o.record), "ir"), (lambda s, o: (o, o), "solution")])
def test_backwards_checks_its_arguments(model, args, note):
    out = Manager(None).run(model)
    with pytest.raises(TypeError) as info:
        Manager(None).backwards(*args(solution_for(model), out))
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_hooks_run_without_locks_or_exclusive_borrows(model):
    pm = Manager([])
    seen = []

    def act(m):
        seen.append(str(pm))  # shared borrows of the running manager work
        m.add_variable("extra")  # the working environment, writable
        seen.append(m.environment.get_variable("extra").name)
        seen.append(model.num_variables)  # the caller's model is not locked
        seen.append(Manager(None).run(m).model.environment.num_variables)
        pm.add(tp.ScaleObjective())

    pm.add(Hooked(act))
    with pytest.raises(ov.PyTransformError) as info:
        pm.run(model)
    assert isinstance(info.value.__cause__, RuntimeError) and str(info.value.__cause__) == "Already borrowed"
    assert seen == ["PassManager\n\u2699\ufe0f scale", "extra", 2, 3]
    out = Manager([Hooked(lambda m: m.add_variable("extra"))]).run(model)
    assert out.model.get_variable("extra") is not None and model.num_variables == 2
