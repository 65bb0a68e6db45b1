"""Deep plans on small thread stacks: building, collecting, checking, running
and mapping back a plan nested up to 99 levels, encoding and decoding its
record, and passes written in Python that are put into plans or run managers
of their own, on every stack size a program may give a thread, either
complete or raise the framework's stack limit; the process never dies. Each
(stack size, path) runs in a child interpreter, since the fault is a crash,
and tries every depth from 1 to 99 there; the children of one path run at
once."""
import json
import os
import sys

import pytest

from support import run_fresh, start_fresh

STACK_SIZES_KIB = [32, 48, 64, 96, 128, 192, 256, 1024, 0]  # 0: the default size

# Builds what a path needs on the main thread (`make(depth)`), then runs
# `go(made)` on a thread of the given stack size, for every depth.
PATHS = {
    "build": """
def make(depth):
    return depth
def go(depth):
    plans = both(depth, ov.PyPipeline("p1", [ov.PyChangeSensePass(ov.PySense.Min)]))
    plans += both(depth, ov.PyIfElsePass(lambda m, c: True, [ov.PyChangeSensePass(ov.PySense.Min)], [], "ie1"))
    if depth % 33 == 0:  # the texts of deep plans are long: a few depths show that they are drawn
        texts = [str(plan) + repr(plan) for plan in plans]
    del plans
""",
    "build with python passes": """
class Named(tp.ScaleObjective):
    # Reading its name builds a manager of a pass whose name does so again, `levels` deep.
    def __init__(self, levels):
        self.levels = levels
    def name(self):
        if self.levels > 1:
            ov.PyPassManager([Named(self.levels - 1)])
        return "named"
def make(depth):
    return depth
def go(depth):
    ov.PyPassManager([tp.ScaleObjective()])
    ov.PyPassManager(list(both(depth, ov.PyPipeline("p1", [tp.ScaleObjective()]))))
    ov.PyPassManager([Named(depth)])
""",
    "collect": """
import gc
def cyclic(plan):
    # A plan whose if-else condition, at the bottom, holds the plan itself.
    box = []
    bottom = ov.PyIfElsePass(lambda m, c: bool(box), [tp.ScaleObjective()], [], "ie1")
    box.append(plan(bottom))
    return box[0]
def make(depth):
    return [cyclic(lambda bottom: nested(depth, bottom)), cyclic(lambda bottom: nested(depth, bottom, if_else=True))]
def go(plans):
    plans.clear()
    gc.collect()  # traverses and clears the cycles on this thread
""",
    "check": """
def make(depth):
    return both(depth, ov.PyPipeline("p1", [tp.Keyed(["absent"])]))
def go(plans):
    for plan in plans:
        try:
            ov.PyPassManager([plan]).run(model())
        except ov.PyTransformError as error:
            if "requires 'absent'" not in str(error):
                raise
""",
    "run": """
def make(depth):
    return both(depth, ov.PyToUnconstrainedBinaryPipeline(5.0))
def go(plans):
    for plan in plans:
        ov.PyPassManager([plan]).run(model())
""",
    "map back": """
def make(depth):
    outs = [ov.PyPassManager([plan]).run(model()) for plan in both(depth, ov.PyToUnconstrainedBinaryPipeline(5.0))]
    return [(out.record, ov.PySolution.from_random(4, 1, None, out.model, None, None)) for out in outs]
def go(made):
    for record, drawn in made:
        record.backward(drawn)
""",
    "record blobs": """
def make(depth):
    records = [ov.PyPassManager([plan]).run(model()).record
               for plan in both(depth, ov.PyToUnconstrainedBinaryPipeline(5.0))]
    return records, [record.encode() for record in records]
def go(made):
    records, blobs = made
    for record in records:
        record.encode()
    for blob in blobs:
        ov.PyTransformationRecord.decode(blob)
""",
    "python passes": """
class Nest(tp.ScaleObjective):
    def __init__(self, depth):
        self.depth = depth
    def _forward(self, model, ctx):
        if self.depth > 1:
            model = ov.PyPassManager([Nest(self.depth - 1)]).run(model).model
        return super()._forward(model, ctx)
def make(depth):
    return depth
def go(depth):
    out = ov.PyPassManager([Nest(depth)]).run(tp.small_model())
    out.record.backward(ov.PySolution.from_dict({"x": 1, "y": 0}, out.model.environment, None, None, None,
                                                None, None, None))
""",
    "python backward": """
class NestBackward(tp.ScaleObjective):
    levels = 0
    @classmethod
    def _backward(cls, artifact, solution):
        if NestBackward.levels > 1:
            NestBackward.levels -= 1
            out = ov.PyPassManager([NestBackward()]).run(tp.small_model())
            out.record.backward(solution_for(out))
        return solution
def solution_for(out):
    return ov.PySolution.from_dict({"x": 1, "y": 0}, out.model.environment, None, None, None, None, None, None)
def make(depth):
    out = ov.PyPassManager([NestBackward()]).run(tp.small_model())
    return depth, out
def go(made):
    NestBackward.levels, out = made
    out.record.backward(solution_for(out))
""",
}

CHILD = """
import sys
import transform_passes as tp
from support import chain_bottom, raised_on_a_thread
ov = tp.ov
sys.setrecursionlimit(100_000)

def model():
    m = ov.PyModel("m", ov.PySense.Max, None)
    a, b = m.add_variable("a", ov.PyVtype.Integer, upper=3), m.add_variable("b", ov.PyVtype.Binary)
    s = m.add_variable("s", ov.PyVtype.Spin)
    m.objective = 2 * a + 3 * b + s
    m.add_constraint(a + 2 * b <= 3, "budget")
    return m

def nested(depth, first, if_else=False):
    # `first`, a plan one level deep, inside depth - 1 more pipelines or if-else passes.
    plan = first
    for level in range(2, depth + 1):
        plan = (ov.PyIfElsePass(lambda m, c: True, [plan], [], f"ie{level}") if if_else
                else ov.PyPipeline(f"p{level}", [plan]))
    return plan

def both(depth, first):
    return nested(depth, first), nested(depth, first, if_else=True)
PATH_CODE
outcomes = []
for depth in range(1, 100):
    made = make(depth)
    error = raised_on_a_thread(STACK_SIZE, lambda: go(made))
    if error is None:
        outcomes.append("ok")
    else:
        bottom = chain_bottom(error)
        outcomes.append(f"{type(error).__name__} from {type(bottom).__name__}: {str(bottom)[-160:]}")
for outcome in sorted(set(outcomes)):
    depths = [d for d, o in enumerate(outcomes, 1) if o == outcome]
    print(f"{min(depths)}-{max(depths)} ({len(depths)}) {outcome}")
"""

# What a failure may rest on, at the bottom of its chain: the framework's
# stack limit (its text at the end, after the prefixes of the levels of
# branches it was met in), met where the plan or the record goes deeper or on
# the way into a pass's Python code, or, from 3.12 on, the interpreter's own
# bound on nested calls. Never a failure of the framework's own making.
STACK_LIMIT = "transformation error: too little stack left on this thread to "
INTERPRETER_BOUND = "maximum recursion depth exceeded"


def refused(outcome):
    bottom_type, text = outcome.split(" from ", 1)[1].split(": ", 1)
    if bottom_type == "RecursionError":
        return sys.version_info >= (3, 12) and text.startswith(INTERPRETER_BOUND)
    return bottom_type == "PyTransformError" and STACK_LIMIT in text


@pytest.mark.parametrize("path", PATHS)
def test_every_depth_completes_or_raises(path):
    # One child per stack size, all at once.
    children = {size: start_fresh(CHILD.replace("PATH_CODE", PATHS[path]).replace("STACK_SIZE", str(size * 1024)))
                for size in STACK_SIZES_KIB}
    outcomes = {}
    for size, child in children.items():
        out, err = child.communicate(timeout=600)
        assert child.returncode == 0, f"{size} KiB: {err[-3000:]}"
        outcomes[size] = out.splitlines()
    for size, lines in outcomes.items():
        for line in lines:
            outcome = line.split(" ", 2)[2]
            assert outcome == "ok" or refused(outcome), f"{size} KiB: {line}"
    assert outcomes[0] == ["1-99 (99) ok"]


def test_a_python_pass_goes_into_a_plan_on_the_smallest_stack():
    # Reading a pass's answers keeps at least the reserve of a walk, not the
    # larger least kept for a pass's work. A sanitized build keeps four times
    # as much, more than such a stack holds: there the framework refuses with
    # its own error.
    script = """
import transform_passes as tp
from support import raised_on_a_thread
ov = tp.ov
for build in (lambda: ov.PyPassManager([tp.ScaleObjective()]), lambda: ov.PyPipeline("p", [tp.ScaleObjective()])):
    error = raised_on_a_thread(32 * 1024, build)
    print("built" if error is None else type(error).__name__ + ": " + str(error))
"""
    done = run_fresh(script, timeout=60)
    sanitized = "libasan" in os.environ.get("LD_PRELOAD", "")
    expected = ("PyTransformError: " + STACK_LIMIT + "call a pass's Python code") if sanitized else "built"
    assert (done.returncode, done.stdout.splitlines(), done.stderr[-3000:]) == (0, [expected] * 2, "")


# A pass whose methods do work of their own that takes C stack (the repr of a
# list nested 150 deep) and then build a plan holding a pass of their own
# kind, which reads them again: each route, on threads of 128 KiB and more
# under the default recursion limit and on the main thread under a limit far
# above what its stack holds. Each route runs in a child interpreter, since
# the fault is a crash.
ROUTES = {
    "name() builds a manager": "ov.PyPassManager([Busy('name')])",
    "requires() builds a pipeline": "ov.PyPipeline('p', [Busy('requires')])",
    "__class__ builds a manager": "ov.PyPassManager([Odd()])",
}

BUSY_CHILD = """
import json
import sys
import transform_passes as tp
from support import chain_bottom, raised_on_a_thread
ov = tp.ov
nested = []
for _ in range(150):
    nested = [nested]

class Busy(tp.ScaleObjective):
    def __init__(self, route):
        self.route = route
    def name(self):
        if self.route == "name":
            repr(nested)
            ROUTE
        return "busy"
    def requires(self):
        if self.route == "requires":
            repr(nested)
            ROUTE
        return []

class Odd:
    # Not a pass: the framework reads its class to name it in the refusal.
    @property
    def __class__(self):
        repr(nested)
        ROUTE
        return Odd

def build():
    ROUTE

def on_the_main_thread(limit):
    previous = sys.getrecursionlimit()
    sys.setrecursionlimit(limit or previous)
    try:
        build()
    except Exception as error:
        return error
    finally:
        sys.setrecursionlimit(previous)

for stack_kib, limit in CONDITIONS:
    if stack_kib:
        error = raised_on_a_thread(stack_kib * 1024, build, limit or None)
    else:
        error = on_the_main_thread(limit)
    if error is None:
        outcome = "built"
    else:
        bottom = chain_bottom(error)
        outcome = f"{type(error).__name__} from {type(bottom).__name__}: {bottom}"
    print(json.dumps([stack_kib, limit, outcome]), flush=True)
"""
# (thread stack in KiB, 0 for the main thread; recursion limit, 0 for the default)
CONDITIONS = [(128, 0), (256, 0), (1024, 0), (0, 10_000)]


def refused_anywhere(outcome):
    """Whether a pass's failure rests on the framework's stack limit or the interpreter's bound on nested calls."""
    bottom_type, text = outcome.split(" from ", 1)[1].split(": ", 1)
    if bottom_type == "RecursionError":
        return text.startswith(INTERPRETER_BOUND)
    return bottom_type == "PyTransformError" and text == STACK_LIMIT + "call a pass's Python code"


@pytest.mark.parametrize("route", ROUTES)
def test_a_pass_whose_methods_work_and_come_back_raises(route):
    child = run_fresh(BUSY_CHILD.replace("ROUTE", ROUTES[route]).replace("CONDITIONS", repr(CONDITIONS)), timeout=600)
    assert child.returncode == 0, child.stdout + child.stderr[-3000:]
    outcomes = [json.loads(line) for line in child.stdout.splitlines()]
    assert [(size, limit) for size, limit, _ in outcomes] == CONDITIONS
    for size, limit, outcome in outcomes:
        if route.startswith("__class__"):
            # What the class read raised is dropped: the object is named "<unknown>.Odd".
            assert outcome.startswith("TypeError from TypeError: failed to extract enum PassIn"), (size, outcome)
            assert "Invalid pass object of type '<unknown>.Odd'" in outcome, (size, outcome)
        else:
            assert outcome.startswith("PyOrvoModelError from ") and refused_anywhere(outcome), (size, outcome)
