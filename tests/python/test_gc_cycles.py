"""Reference cycles through the module's objects are collected, what a
live holder still shares survives a collection whole, and a long chain of
them is released."""
import gc
import weakref

import pytest

import _ov as ov
from support import run_fresh

testing = pytest.importorskip("_ov_testing")
import transform_passes as tp  # noqa: E402


class Payload:
    """The object whose end a test watches."""


class Transformation(ov.PyTransformationPass):
    def name(self):
        return "t"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return model, tp.Flip([])


class Analysis(ov.PyAnalysisPass):
    def name(self):
        return "a"

    def requires(self):
        return []

    def provides(self):
        return "a-key"

    def _run(self, model, ctx):
        return Payload()


class MetaAnalysis(ov.PyMetaAnalysisPass):
    def name(self):
        return "meta"

    def provides(self):
        return "meta-key"

    def _run(self, passes):
        return None


class ControlFlow(ov.PyControlFlowPass):
    def name(self):
        return "cf"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def provides(self):
        return []

    def _run(self, model, ctx):
        return ov.PyControlFlowPlan("chosen", [])


class Composite(ov.PyCompositePass):
    def name(self):
        return "c"

    def requires(self):
        return []

    def provides(self):
        return "c-key"

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return model, tp.Flip([]), None


PASS_KINDS = [Transformation, Analysis, MetaAnalysis, ControlFlow, Composite]


class SubModel(ov.PyModel):
    pass


class Condition:
    def __call__(self, model, ctx):
        return True


def model():
    return ov.PyModel("m", ov.PySense.Min, None)


def analysed_output(payload):
    """A finished run whose analysis result (a Payload) holds `payload`."""
    out = ov.PyPassManager([Analysis()]).run(model())
    out.context.require_analysis("a-key").payload = payload
    return out


# Each builder makes one cycle through the class under test that holds
# `payload`, and drops every outside reference to it.
def model_metadata_holds_the_model(payload):
    m = model()
    m._metadata["self"], m._metadata["payload"] = m, payload


def submodel_metadata_holds_the_model(payload):
    m = SubModel("m", ov.PySense.Min, None)
    m._metadata["self"], m.payload = m, payload


def metadata_holds_itself(payload):
    md = ov.PyModelMetadata()
    md["self"], md["payload"] = md, payload


def manager_pass_holds_the_manager(kind):
    def build(payload):
        p = kind()
        p.manager, p.payload = ov.PyPassManager([p]), payload
    return build


def pipeline_pass_holds_the_pipeline(payload):
    p = Transformation()
    p.pipeline, p.payload = ov.PyPipeline("p", [p]), payload


def nested_pipeline_pass_holds_the_manager(payload):
    p = Analysis()
    p.manager, p.payload = ov.PyPassManager([ov.PyPipeline("outer", [ov.PyPipeline("inner", [p])])]), payload


def plan_pass_holds_the_plan(payload):
    p = ControlFlow()
    p.plan, p.payload = ov.PyControlFlowPlan("plan", [p]), payload


def if_else_condition_holds_the_pass(payload):
    cond = Condition()
    cond.pass_, cond.payload = ov.PyIfElsePass(cond, [], [], None), payload


def if_else_branch_holds_the_pass(payload):
    p = Transformation()
    p.pass_, p.payload = ov.PyIfElsePass(Condition(), [], [p], "ie"), payload


def context_result_holds_the_context(payload):
    ctx = analysed_output(payload).context
    ctx.require_analysis("a-key").ctx = ctx


def output_result_holds_the_output(payload):
    out = analysed_output(payload)
    out.context.require_analysis("a-key").out = out


class Remembered:
    """An artifact class that keeps every artifact it restores."""
    made = []

    @classmethod
    def deserialize(cls, data):
        cls.made.append(cls())
        return cls.made[-1]


def restored_artifact_holds_the_wrapper(payload):
    blob = (b"PTA1\x01" + b"".join(len(f).to_bytes(4, "big") + f for f in [
        b"test_gc_cycles", b"Remembered", b"",
        b"PTB1\x01" + b"".join(len(f).to_bytes(4, "big") + f for f in [b"transform_passes", b"ScaleObjective"])]))
    wrapper = testing.erased_artifact("orvo_model::PyTransformationPassAdapterArtifact", blob).restore()
    artifact = Remembered.made.pop()
    artifact.wrapper, artifact.payload = wrapper, payload


CYCLES = {
    "PyModel": model_metadata_holds_the_model,
    "PyModel subclass": submodel_metadata_holds_the_model,
    "PyModelMetadata": metadata_holds_itself,
    **{f"PyPassManager {kind.__name__}": manager_pass_holds_the_manager(kind) for kind in PASS_KINDS},
    "PyPipeline": pipeline_pass_holds_the_pipeline,
    "PyPassManager nested pipelines": nested_pipeline_pass_holds_the_manager,
    "PyControlFlowPlan": plan_pass_holds_the_plan,
    "PyIfElsePass condition": if_else_condition_holds_the_pass,
    "PyIfElsePass branch": if_else_branch_holds_the_pass,
    "PyPassContext": context_result_holds_the_context,
    "PyTransformationOutput": output_result_holds_the_output,
    "PyTransformationPassAdapterArtifact": restored_artifact_holds_the_wrapper,
}


@pytest.mark.parametrize("build", CYCLES.values(), ids=CYCLES.keys())
def test_a_cycle_through_the_object_is_collected(build):
    gc.collect()
    payload = Payload()
    gone = weakref.ref(payload)
    build(payload)
    del payload
    assert gone() is not None  # reference counting alone cannot free a cycle
    gc.collect()
    assert gone() is None


def test_collected_classes_are_tracked():
    p = Transformation()
    tracked = [ov.PyModel("m", ov.PySense.Min, None), ov.PyModelMetadata(), ov.PyPassManager([p]),
               ov.PyPipeline("p", [p]), ov.PyControlFlowPlan("c", [p]), ov.PyIfElsePass(Condition(), [], [], None),
               ov.PyPassContext()]
    assert all(gc.is_tracked(obj) for obj in tracked)
    assert not gc.is_tracked(ov.PyEnvironment())


def test_what_a_live_holder_shares_survives():
    # The pipeline and both managers share the pass's step; the map is shared
    # by the model and a view kept outside the cycle.
    p = Transformation()
    pipeline = ov.PyPipeline("p", [p])
    p.managers = [ov.PyPassManager([pipeline]), ov.PyPassManager([pipeline])]
    m = model()
    md = m._metadata
    m._metadata["self"], m._metadata["pass"] = m, p
    del p, m
    gc.collect()
    kept = md["pass"]
    assert isinstance(kept, Transformation) and md["self"]._metadata["pass"] is kept
    assert pipeline.passes()[0] is kept
    assert kept.managers[1].run(model()).model.name == "m"


def test_a_finaliser_in_the_cycle_sees_whole_objects():
    seen = []

    class Watching(Transformation):
        def __del__(self):
            seen.append((self.pipeline.passes()[0] is self, self.model._metadata["pass"] is self))

    p = Watching()
    p.pipeline, p.model = ov.PyPipeline("p", [p]), model()
    p.model._metadata["self"], p.model._metadata["pass"] = p.model, p
    del p
    gc.collect()
    assert seen == [(True, True)]


# Links that each hold the one before through their payload alone: a chain
# of them is released one link inside the release of the next, and 200,000
# of them ran the C stack out (a chain of lists that long is released fine).
# In a child interpreter, since the fault was a crash.
CHAIN_SCRIPT = """
import _ov as ov

class Holding(ov.PyAnalysisPass):
    def __init__(self, held):
        self.held = held
    def name(self):
        return "holding"
    def requires(self):
        return []
    def provides(self):
        return "held"
    def _run(self, model, ctx):
        return self.held

model = ov.PyModel("m", ov.PySense.Min, None)

def metadata_value(prev):
    md = ov.PyModelMetadata()
    md["next"] = prev
    return md

def model_metadata_value(prev):
    m = ov.PyModel("m", ov.PySense.Min, None)
    m._metadata["next"] = prev
    return m

def if_else_condition(prev):
    return ov.PyIfElsePass(prev, [], [], "ie")

def pipeline_step_condition(prev):
    return ov.PyPipeline("p", [ov.PyIfElsePass(prev, [], [], "ie")])

def context_result(prev):
    return ov.PyPassManager([Holding(prev)]).run(model).context

links = [{links}]
head = None
for i in range(200_000):
    head = links[i % len(links)](head)
del head
print("released")
"""
CHAINS = {
    "PyModelMetadata": ["metadata_value"],
    "every holder in turn": ["metadata_value", "model_metadata_value", "if_else_condition",
                             "pipeline_step_condition", "context_result"],
}


@pytest.mark.parametrize("links", CHAINS.values(), ids=CHAINS.keys())
def test_a_long_chain_is_released(links):
    done = run_fresh(CHAIN_SCRIPT.format(links=", ".join(links)), timeout=120)
    assert (done.returncode, done.stdout.strip(), done.stderr) == (0, "released", "")
