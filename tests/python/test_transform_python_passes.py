import os
import subprocess
import sys

import pytest

testing = pytest.importorskip("_ov_testing")
import transform_passes as tp  # noqa: E402

ov = tp.ov


@pytest.fixture
def model():
    return tp.small_model()


def test_bases_ignore_constructor_arguments():
    assert type(ov.PyTransformationPass(1, 2, key=3)) is ov.PyTransformationPass
    assert ov.PyCompositePass.__text_signature__ == "(*args, **kwargs)"


def test_all_five_kinds_run_in_one_plan(model):
    passes = [tp.CountVariables(), tp.ListPasses(), tp.ReadCount(), tp.Choose(), tp.ScaleObjective()]
    out = ov.PyPassManager(passes).run(model).model
    assert str(out.objective) == "4 x y + 4 x"
    assert str(model.objective) == "x y + x"
    assert tp.ReadCount.seen == "m"
    assert tp.ListPasses.seen[0] is passes[1] and tp.ListPasses.seen[2] is passes[3]
    assert testing.step_texts(passes) == ["\U0001F50E count", "\U0001F52D list", "\U0001F9E9 read",
                                          "\U0001F500 choose", "\u2699\ufe0f scale"]


class Refresh(tp.ReadCount):
    """Recomputes its own result: provides the key it invalidates."""

    def invalidates(self):
        return ["read-key", "count-key"]


def test_a_composite_keeps_the_result_it_provides_over_its_invalidation(model):
    # The requirement check takes the invalidated keys out before adding the
    # provided one; the run must leave the cache as the check assumed.
    class Reader(tp.CountVariables):
        def requires(self):
            return ["read-key"]

        def provides(self):
            return "reader-key"

    out = ov.PyPassManager([tp.CountVariables(), Refresh(), Reader()]).run(model)
    assert out.context.require_analysis("read-key") == "composite result"
    with pytest.raises(ov.PyTransformError, match="missing analysis pass 'count-key'"):
        out.context.require_analysis("count-key")


class Template(tp.ScaleObjective):
    """Answers with a model it holds, not with the one it was given."""

    def __init__(self, template):
        self.template = template

    def _forward(self, model, ctx):
        return self.template, tp.Flip([])


def test_a_model_a_pass_answers_with_is_copied_with_its_environment(model):
    # The run works on its own copy: the later steps add variables to the
    # output's environment, never to the one of the model the pass holds.
    held = ov.PyModel("held", ov.PySense.Min, None)
    held.objective = 2 * held.add_variable("n", ov.PyVtype.Integer, 0, 3)
    plan = [Template(held), ov.PyIntegerToBinaryPass()]
    for _ in range(2):
        out = ov.PyPassManager(plan).run(model)
        assert [v.name for v in held.environment.variables()] == ["n"]
        assert out.model.environment != held.environment and str(out.model.objective) == "2 n_b0 + 4 n_b1"


def test_adapter_steps_give_back_their_object_and_builtins_new_ones():
    p = tp.ScaleObjective()
    assert testing.step_round_trip(p) is p
    b = ov.PyBinarySpinPass(ov.PyVtype.Spin, "s")
    back = testing.step_round_trip(b)
    assert back is not b and type(back) is ov.PyBinarySpinPass and back.prefix == "s"


@pytest.mark.parametrize("obj, text", [
    (3, "Invalid pass object of type 'builtins.int'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass."),
    ("x", "Invalid pass object of type 'builtins.str'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass."),
])
def test_other_objects_are_refused(obj, text):
    with pytest.raises(TypeError) as info:
        testing.step_round_trip(obj)
    assert str(info.value) == text


@pytest.mark.parametrize("passes, error", [
    ("abc", "a str cannot be extracted into a list"),
    ({1: 2}, "'dict' object is not an instance of 'Sequence'"),
])
def test_pass_lists_must_be_sequences(passes, error):
    with pytest.raises(TypeError, match=error):
        testing.step_texts(passes)


class SingleStrRequires(tp.ScaleObjective):
    def requires(self):
        return "count-key"


def test_hook_answers_of_the_wrong_type_fail_with_the_cause():
    with pytest.raises(ov.PyOrvoModelError) as info:
        testing.step_texts([SingleStrRequires()])
    assert str(info.value) == "internal OrvoModel error: 'TypeError: a str cannot be extracted into a list'"
    assert isinstance(info.value.__cause__, TypeError)
    with pytest.raises(ov.PyOrvoModelError, match="AttributeError"):
        testing.step_texts([ov.PyTransformationPass()])


def test_a_raising_hook_fails_the_run_with_its_exception_as_cause(model):
    with pytest.raises(ov.PyTransformError) as info:
        ov.PyPassManager([tp.ScaleObjective(), tp.Raising()]).run(model)
    assert str(info.value).startswith("transformation error: internal OrvoModel error: 'KeyError: 'broken hook''")
    assert isinstance(info.value.__cause__, KeyError)


@pytest.mark.parametrize("result, text", [
    ("(model, Flip([]), 1)", "expected (_model, _artifact)"),
    ("[model, Flip([])]", "TypeError: 'list' object is not an instance of 'tuple'"),
    ("(Holder(model), Flip([]))", "TypeError: 'test_forward_results_are_checked.<locals>.Holder' object is not an instance of 'PyModel'"),
    ("(model, object())", "AttributeError: 'object' object has no attribute 'serialize'"),
])
def test_forward_results_are_checked(model, result, text):
    class Holder:
        def __init__(self, m):
            self._m = m

    class Bad(tp.ScaleObjective):
        def _forward(self, model, ctx):
            return eval(result, {"Flip": tp.Flip, "Holder": Holder, "model": model})

    with pytest.raises(ov.PyTransformError) as info:
        ov.PyPassManager([Bad()]).run(model)
    assert str(info.value).startswith(f"transformation error: internal OrvoModel error: '{text}")


def solution_for(model):
    return ov.PySolution.from_dict({"x": 1, "y": 0}, model.environment, None, None, None, None, None, None)


def test_a_record_maps_back_in_a_fresh_process(model):
    record = ov.PyPassManager([tp.ScaleObjective()]).run(model).record.encode()
    script = (
        "import sys, _ov_testing, transform_passes as tp\n"
        "m = tp.ov.PyModel('m', tp.ov.PySense.Min, None); m.add_variable('x'); m.add_variable('y')\n"
        "sol = tp.ov.PySolution.from_dict({'x': 1, 'y': 0}, m.environment, None, None, None, None, None, None)\n"
        "back = tp.ov.PyTransformationRecord.decode(bytes.fromhex(sys.argv[1])).backward(sol)\n"
        "print(back.variable_names)\n")
    # The fresh interpreter finds the modules where this one found them.
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(p for p in sys.path if p)}
    done = subprocess.run([sys.executable, "-c", script, record.hex()], capture_output=True, text=True,
                          cwd=os.path.dirname(__file__), env=env)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "['x', 'y']\n"


def test_a_backward_keeping_the_solution_fails(model):
    record = ov.PyPassManager([tp.Keeper()]).run(model).record
    with pytest.raises(ov.PyTransformError, match="Solution reference leaked out of backwards scope."):
        record.backward(solution_for(model))


class Boom(tp.ScaleObjective):
    def _forward(self, model, ctx):
        raise ValueError("boom")


def test_a_hook_failure_shows_its_cause_once(model):
    with pytest.raises(ov.PyTransformError) as info:
        ov.PyPassManager([Boom()]).run(model)
    assert str(info.value) == "transformation error: internal OrvoModel error: 'ValueError: boom' - caused by: boom"
    assert type(info.value.__cause__) is ValueError
