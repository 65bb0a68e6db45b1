import re

import pytest

testing = pytest.importorskip("_ov_testing")
import transform_passes as tp  # noqa: E402
from support import outcome, run_fresh, run_with_memory_cap  # noqa: E402

ov = tp.ov
IfElse = ov.PyIfElsePass


@pytest.fixture
def model():
    return tp.small_model()


class Keyed(tp.ScaleObjective):
    def __init__(self, req, inv):
        self.req, self.inv = req, inv

    def requires(self):
        return self.req

    def invalidates(self):
        return self.inv


def test_an_empty_pass(model):
    p = IfElse(lambda m, c: True, [], [], None)
    assert re.fullmatch(r"if-else-[A-Za-z0-9]{10}", p.name())
    assert p.requires() == p.provides() == p.invalidates() == []
    plan = p.run(model, ov.PyPassContext())
    assert type(plan) is ov.PyControlFlowPlan and plan.name == p.name() + "-then"
    assert str(p) == f"\u2754 {p.name()} (empty)"
    assert IfElse.__text_signature__ == "(condition, then, otherwise, name)"
    assert IfElse.run.__text_signature__ == "($self, model, ctx)"


def test_keys_are_byte_sorted_unions_of_both_branches():
    p = IfElse(None, [Keyed(["b", "a"], ["z"]), Keyed(["B"], [])], [Keyed(["a"], ["y"])], "ie")
    assert p.requires() == ["B", "a", "b"] and p.invalidates() == ["y", "z"]


@pytest.mark.parametrize("answer, branch", [
    (True, "then"), (False, "else"),
])
def test_the_answer_picks_the_branch(model, answer, branch):
    assert IfElse(lambda m, c: answer, [tp.ScaleObjective()], [], "ie").run(model, ov.PyPassContext()).name == \
        "ie-" + branch


def test_a_numpy_bool_answers(model):
    np = pytest.importorskip("numpy")
    assert IfElse(lambda m, c: np.bool_(False), [], [], "ie").run(model, ov.PyPassContext()).name == "ie-else"


def raiser(m, c):
    raise ValueError("no way")


@pytest.mark.parametrize("condition, cause, text", [
    (lambda m, c: 1, TypeError, "TypeError: 'int' object is not an instance of 'bool'"),
    (lambda m, c: None, TypeError, "TypeError: 'None' is not an instance of 'bool'"),
    (lambda m, c: "yes", TypeError, "TypeError: 'str' object is not an instance of 'bool'"),
    (raiser, ValueError, "ValueError: no way"),
    (42, TypeError, "TypeError: 'int' object is not callable"),
])
def test_condition_failures(model, condition, cause, text):
    with pytest.raises(ov.PyTransformError) as info:
        IfElse(condition, [], [], "ie").run(model, ov.PyPassContext())
    assert text in str(info.value)
    assert type(info.value.__cause__) is cause


def test_the_condition_works_on_copies(model):
    def meddle(m, c):
        m.add_constraint(m.get_variable("x") <= 1)
        return True

    IfElse(meddle, [], [], "ie").run(model, ov.PyPassContext())
    assert model.num_constraints == 0


@pytest.mark.parametrize("args, note", [
    ((None, 3, [], "n"), "then"),
    ((None, [], 3, 4), "otherwise"),
    ((None, [], [], 4), "name"),
])
def test_construction_errors_name_the_argument(args, note):
    with pytest.raises(TypeError) as info:
        IfElse(*args)
    assert info.value.__notes__ == [f"while processing '{note}'"]
    with pytest.raises(TypeError):
        IfElse(None, [], [])


def test_run_checks_its_arguments(model):
    class Holder:
        _m = model

    p = IfElse(lambda m, c: True, [], [], "ie")
    for args, note in [((Holder(), ov.PyPassContext()), "model"), ((model, None), "ctx")]:
        with pytest.raises(TypeError) as info:
            p.run(*args)
        assert info.value.__notes__ == [f"while processing '{note}'"]


def test_subclasses_and_plans(model):
    class Named(IfElse):
        def name(self):
            return "other"

    p = Named(lambda m, c: False, [], [tp.ScaleObjective()], "ie")
    assert type(p) is Named and p.name() == "other"
    assert testing.step_texts([p])[0].splitlines()[0].find("ie") >= 0
    out = ov.PyPassManager([p]).run(model).model
    assert str(out.objective) == "2 x y + 2 x"


def test_nested_passes_grow_by_the_same_columns_per_level():
    # Widths in bytes tripled the text at every level (ten levels made 35 MB).
    p, widest = IfElse(None, [tp.ScaleObjective()], [tp.ScaleObjective()], "leaf"), []
    for level in range(98):  # 99 levels, the deepest a run takes
        p = IfElse(None, [p], [tp.ScaleObjective()], f"n{level}")
        if level < 5:
            widest.append(max(len(line) for line in str(p).splitlines()))
    assert len({b - a for a, b in zip(widest, widest[1:])}) == 1
    assert len(str(p).encode()) < 1_000_000


TOO_DEEP = "transformation error: pipelines and if-else passes nest deeper than 99 levels"


def test_nesting_stops_where_a_run_stops(model):
    # A manager's steps are level 1 and each branch one level deeper, so 99
    # if-else passes may nest; a branch holding a pipeline counts its levels.
    chain = IfElse(lambda m, c: True, [tp.ScaleObjective()], [], "ie")
    for _ in range(98):
        chain = IfElse(lambda m, c: True, [chain], [], "ie")
    pipeline = ov.PyPipeline("p1", [tp.ScaleObjective()])
    for level in range(2, 99):
        pipeline = ov.PyPipeline(f"p{level}", [pipeline])
    for deepest in (chain, IfElse(lambda m, c: False, [], [pipeline], "ie")):
        assert str(ov.PyPassManager([deepest]).run(model).model.objective) == "2 x y + 2 x"
        with pytest.raises(ov.PyTransformError) as info:
            IfElse(lambda m, c: True, [], [deepest], "ie")
        assert str(info.value) == TOO_DEEP


def test_a_chain_holding_one_pass_in_both_branches_checks_in_time():
    # Every level holds the level below in both branches: 2**60 paths through
    # the plan, of which a run takes one. In a child interpreter, so that a
    # check that walks every path fails by its timeout instead of hanging.
    script = """
import transform_passes as tp
ov = tp.ov
ie = ov.PyIfElsePass(lambda m, c: True, [ov.PyMaxBiasAnalysis()], [ov.PyMaxBiasAnalysis()], "leaf")
for i in range(60):
    ie = ov.PyIfElsePass(lambda m, c: True, [ie], [ie], f"ie{i}")
out = ov.PyPassManager([ie, tp.Keyed(["orvo_model::max-bias"])]).run(tp.small_model())
print(out.model.objective)
"""
    assert outcome(run_fresh(script, timeout=60)) == (0, ["2", "x", "y", "+", "2", "x"], "")


def test_many_distinct_if_else_steps_after_many_keys_check_in_little_memory():
    # 8,000 keys held, then 8,000 if-else passes, each met once: what the check
    # keeps of a step met once is nothing. The plan fails the check at its end.
    script = """
import transform_passes as tp
ov = tp.ov
n = 8000
steps = [tp.Provides(f"k{i}") for i in range(n)]
steps += [ov.PyIfElsePass(lambda m, c: True, [tp.Provides("z")], [], f"ie{i}") for i in range(n)]
try:
    ov.PyPassManager(steps + [tp.Keyed(["absent"])]).run(tp.small_model())
except ov.PyTransformError as error:
    print("refused", "absent" in str(error))
"""
    assert outcome(run_with_memory_cap(script, 1 << 30, timeout=120)) == (0, ["refused", "True"], "")
