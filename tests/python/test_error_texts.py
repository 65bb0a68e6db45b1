"""Texts of failures that nest: a Python pass running a pass manager of its
own, and the cap on what one message holds."""
import sys

import pytest

testing = pytest.importorskip("_ov_testing")
import transform_passes as tp  # noqa: E402
from support import outcome, raised_on_a_thread, run_fresh  # noqa: E402

ov = tp.ov

CAP = 64 * 1024
MARKER = " bytes cut ...] "


class Nest(tp.ScaleObjective):
    """Runs a pass manager with the next level inside its own forward step."""

    def __init__(self, depth, error=None):
        self.depth, self.error = depth, error

    def _forward(self, model, ctx):
        if self.depth == 0:
            raise self.error
        return ov.PyPassManager([Nest(self.depth - 1, self.error)]).run(model).model, tp.Flip([])


class Recurse(tp.ScaleObjective):
    def _forward(self, model, ctx):
        return ov.PyPassManager([Recurse()]).run(model).model, tp.Flip([])


class NestBackward(tp.ScaleObjective):
    """Maps a solution back through a record of its own, `levels` deep."""

    levels = 0

    @classmethod
    def _backward(cls, artifact, solution):
        if NestBackward.levels == 0:
            raise ValueError("boom")
        NestBackward.levels -= 1
        return backward_through(ov.PyPassManager([NestBackward()]).run(tp.small_model()))


def backward_through(out):
    solution = ov.PySolution.from_dict({"x": 1, "y": 0}, out.model.environment, None, None, None, None, None, None)
    return out.record.backward(solution)


def raised_on_a_big_stack(call):
    """What `call` raises, run on a thread with room for a thousand levels of
    our frames and the interpreter's, whatever the build's frame sizes (an
    unoptimised or sanitized build needs several times a release build's)."""
    caught = raised_on_a_thread(512 * 2**20, call)
    assert caught is not None, "nothing was raised"
    return caught


def cause_chain(exc):
    chain = []
    while exc is not None:
        chain.append(exc)
        exc = exc.__cause__
    return chain


def test_one_level_is_not_cut():
    with pytest.raises(ov.PyTransformError) as info:
        ov.PyPassManager([Nest(1, ValueError("boom"))]).run(tp.small_model())
    inner = "transformation error: internal OrvoModel error: 'ValueError: boom' - caused by: boom"
    assert str(info.value) == (f"transformation error: internal OrvoModel error: 'PyTransformError: {inner}'"
                               f" - caused by: {inner}")
    assert [type(e) for e in cause_chain(info.value)] == [ov.PyTransformError, ov.PyTransformError, ValueError]


def test_a_thousand_levels_keep_every_message_under_the_cap():
    depth = 1000
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(limit + 2 * depth)
    try:
        error = raised_on_a_big_stack(
            lambda: ov.PyPassManager([Nest(depth, ValueError("boom"))]).run(tp.small_model()))
    finally:
        sys.setrecursionlimit(limit)
    assert type(error) is ov.PyTransformError
    chain = cause_chain(error)
    last = chain[-1]
    if type(last) is RecursionError:
        # Python 3.12 bounds nested C calls on its own, below these 1,000 levels.
        assert sys.version_info[:2] == (3, 12) and len(chain) > 500
    else:
        assert len(chain) == depth + 2 and type(last) is ValueError
    sizes = [len(str(e).encode()) for e in chain]
    assert max(sizes) <= CAP
    top = str(error)
    assert top.startswith("transformation error: internal OrvoModel error: 'PyTransformError: ")
    assert top.endswith(f"'{type(last).__name__}: {last}' - caused by: {last}") and MARKER in top
    del error, chain


def test_nested_backward_steps_keep_every_message_under_the_cap():
    out = ov.PyPassManager([NestBackward()]).run(tp.small_model())
    NestBackward.levels = 300
    error = raised_on_a_big_stack(lambda: backward_through(out))
    assert type(error) is ov.PyTransformError
    chain = cause_chain(error)
    assert len(chain) == 302 and type(chain[-1]) is ValueError
    assert max(len(str(e).encode()) for e in chain) <= CAP
    assert str(error).endswith("'ValueError: boom' - caused by: boom")
    del error, chain


def test_a_pass_recursing_until_recursion_error_stays_under_the_cap():
    error = raised_on_a_big_stack(lambda: ov.PyPassManager([Recurse()]).run(tp.small_model()))
    assert type(error) is ov.PyTransformError
    chain = cause_chain(error)
    assert type(chain[-1]) is RecursionError and len(chain) > 100
    assert max(len(str(e).encode()) for e in chain) <= CAP
    assert "'RecursionError: maximum recursion depth exceeded" in str(error)[-300:]
    del error, chain


# Python code the framework calls may call into the framework again, each
# round trip a few kilobytes of C stack. Without end, that must stop however
# high the recursion limit is, never run the stack out: with the framework's
# stack limit (PyTransformError, the cause at the bottom of the chain the
# levels wrap it in), wherever the framework was to call the code, a pass
# being built included (or with RecursionError where the interpreter bounds
# nested calls itself first, from 3.12 on). In a child interpreter, since the
# fault is a crash; only a summary line is printed, the chain's texts being
# tens of kilobytes each.
STACK_LIMIT = "transformation error: too little stack left on this thread to "
REENTRY = [
    pytest.param("PyTransformError", ("PyTransformError", STACK_LIMIT + "call a pass's Python code"), """
class Again(tp.ScaleObjective):
    def _forward(self, model, ctx):
        return mgr.run(model)
mgr = ov.PyPassManager([Again()])
call = lambda: mgr.run(tp.small_model())
""", id="_forward runs its manager"),
    pytest.param("PyTransformError", ("PyTransformError", STACK_LIMIT + "call a pass's Python code"), """
class Again(tp.ScaleObjective):
    @classmethod
    def _backward(cls, artifact, solution):
        return out.record.backward(solution)
out = ov.PyPassManager([Again()]).run(tp.small_model())
call = lambda: out.record.backward(solution_for(out))
""", id="_backward maps back through its record"),
    pytest.param("PyTransformError", ("PyTransformError", STACK_LIMIT + "call a pass's Python code"), """
class Artifact(tp.Flip):
    @classmethod
    def deserialize(cls, data):
        return out.record.backward(solution_for(out))
class Again(tp.ScaleObjective):
    def _forward(self, model, ctx):
        return model, Artifact([])
out = ov.PyPassManager([Again()]).run(tp.small_model())
call = lambda: out.record.backward(solution_for(out))
""", id="deserialize maps back through its record"),
    pytest.param("PyTransformError", ("PyTransformError", STACK_LIMIT + "call a pass's Python code"), """
import types
class Again(tp.ScaleObjective):
    pass
Again.__module__ = "again_by_lookup"
out = ov.PyPassManager([Again()]).run(tp.small_model())
class Lookup(types.ModuleType):
    def __getattr__(self, name):
        return out.record.backward(solution_for(out))
sys.modules["again_by_lookup"] = Lookup("again_by_lookup")
call = lambda: out.record.backward(solution_for(out))
""", id="the pass class's lookup maps back through its record"),
    pytest.param("PyTransformError", ("PyTransformError", STACK_LIMIT + "call a pass's Python code"), """
class Artifact(tp.Flip):
    def serialize(self):
        return mgr.run(tp.small_model())
class Again(tp.ScaleObjective):
    def _forward(self, model, ctx):
        return model, Artifact([])
mgr = ov.PyPassManager([Again()])
call = lambda: mgr.run(tp.small_model())
""", id="serialize runs the manager"),
    pytest.param("PyTransformError", ("PyTransformError", STACK_LIMIT + "call a pass's Python code"), """
class Again(tp.ListPasses):
    def _run(self, passes):
        return mgr.run(tp.small_model())
mgr = ov.PyPassManager([Again()])
call = lambda: mgr.run(tp.small_model())
""", id="a meta-analysis runs its manager"),
    pytest.param("PyTransformError", ("PyTransformError", STACK_LIMIT + "ask an if-else pass's condition"), """
mgr = ov.PyPassManager([ov.PyIfElsePass(lambda model, ctx: mgr.run(model), [], [], None)])
call = lambda: mgr.run(tp.small_model())
""", id="an if-else condition runs its manager"),
    pytest.param("PyOrvoModelError", ("PyTransformError", STACK_LIMIT + "call a pass's Python code"), """
class Again(tp.ScaleObjective):
    def name(self):
        return ov.PyPassManager([Again()])
call = lambda: ov.PyPassManager([Again()])
""", id="name() builds a manager of its pass"),
    pytest.param("PyOrvoModelError", ("PyTransformError", STACK_LIMIT + "call a pass's Python code"), """
class Again(tp.ScaleObjective):
    @classmethod
    def _backward(cls, artifact, solution):
        return testing.class_backward("__main__", "Again", artifact, solution)
call = lambda: testing.class_backward("__main__", "Again", None, None)
""", id="_backward calls its class's _backward"),
]


@pytest.mark.parametrize("top, bottom, code", REENTRY)
def test_unbounded_reentry_ends_in_a_stack_refusal_at_any_recursion_limit(top, bottom, code):
    script = f"""
import sys
import _ov_testing as testing
import transform_passes as tp
from support import chain_bottom
ov = tp.ov
sys.setrecursionlimit(10**6)
def solution_for(out):
    return ov.PySolution.from_dict({{"x": 1, "y": 0}}, out.model.environment, None, None, None, None, None, None)
{code}
try:
    call()
except Exception as error:
    bottom = chain_bottom(error)
    print(type(error).__name__)
    print(type(bottom).__name__)
    print(str(bottom))
"""
    done = run_fresh(script, timeout=60)
    assert (done.returncode, done.stderr[-3000:]) == (0, "")
    got_top, *got_bottom = done.stdout.splitlines()
    assert got_top == top
    if sys.version_info >= (3, 12) and got_bottom[0] == "RecursionError":
        # From 3.12 the interpreter bounds nested calls on its own, and may
        # refuse before the framework does.
        assert got_bottom[1].startswith("maximum recursion depth exceeded")
    else:
        assert got_bottom == list(bottom)


def test_mapping_back_a_deep_record_again_from_backward_on_a_small_stack_ends():
    # Each round trip walks 98 nested records before it reaches the hook
    # again: the walk checks the stack at every level, not only the hook.
    script = """
import threading
import transform_passes as tp
ov = tp.ov
class Again(tp.ScaleObjective):
    @classmethod
    def _backward(cls, artifact, solution):
        return record.backward(solution_for())
def solution_for():
    return ov.PySolution.from_dict({"x": 1, "y": 0}, model.environment, None, None, None, None, None, None)
model = tp.small_model()
plan = ov.PyPipeline("p1", [Again()])
for level in range(2, 99):
    plan = ov.PyPipeline(f"p{level}", [plan])
record = ov.PyPassManager([plan]).run(model).record
def body():
    try:
        record.backward(solution_for())
    except ov.PyTransformError:
        print("refused")
threading.stack_size(256 * 1024)
thread = threading.Thread(target=body)
thread.start()
thread.join()
"""
    assert outcome(run_fresh(script, timeout=60)) == (0, ["refused"], "")


def test_a_failure_whose_text_runs_the_manager_again_ends():
    # The text of the hook's exception is taken once per failure: taken twice,
    # each level of this recursion doubled the work of the levels below it.
    script = """
import transform_passes as tp
ov = tp.ov
calls = [0]
class Loud(Exception):
    def __str__(self):
        calls[0] += 1
        try:
            ov.PyPassManager([Failing()]).run(tp.small_model())
        except ov.PyTransformError:
            pass
        return "loud"
class Failing(tp.ScaleObjective):
    def _forward(self, model, ctx):
        raise Loud()
try:
    ov.PyPassManager([Failing()]).run(tp.small_model())
except ov.PyTransformError as error:
    print(type(error).__name__, "Loud: loud" in str(error), calls[0] < 10000)
"""
    assert outcome(run_fresh(script, timeout=60)) == (0, ["PyTransformError", "True", "True"], "")


def test_an_object_refused_as_a_pass_whose_class_lookup_recurses_is_refused():
    # Naming the refused object's class reads its `__class__`, which here
    # builds a manager of another such object, without end.
    script = """
import sys
import _ov as ov
sys.setrecursionlimit(10**6)
class NotAPass:
    @property
    def __class__(self):
        ov.PyPassManager([NotAPass()])
try:
    ov.PyPassManager([NotAPass()])
except TypeError as error:
    print(type(error).__name__, "Invalid pass object of type '<unknown>.NotAPass'" in str(error))
"""
    assert outcome(run_fresh(script, timeout=60)) == (0, ["TypeError", "True"], "")


@pytest.mark.parametrize("text", ["x" * (10 * CAP), "\u00e9\U0001F600" * (3 * CAP), "a" * CAP + "!"])
def test_a_long_user_message_is_cut_in_the_error_but_kept_in_its_cause(text):
    with pytest.raises(ov.PyTransformError) as info:
        ov.PyPassManager([Nest(0, ValueError(text))]).run(tp.small_model())
    message = str(info.value)
    assert len(message.encode()) <= CAP and MARKER in message
    assert message.startswith("transformation error: internal OrvoModel error: 'ValueError: " + text[:100])
    assert message.endswith(text[-100:])
    assert info.value.__cause__.args == (text,)
