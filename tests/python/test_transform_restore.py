import struct
import sys
import types

import pytest

testing = pytest.importorskip("_ov_testing")
import transform_passes as tp  # noqa: E402
from support import raised_on_a_thread  # noqa: E402

ov = tp.ov
ADAPTER = "orvo_model::PyTransformationPassAdapterArtifact"
PENALTY = "orvo_model::equality-constraints-to-quadratic-penalty"


def field(data):
    return struct.pack(">I", len(data)) + data


def inner(module=b"transform_passes", qualname=b"ScaleObjective", magic=b"PTB1", version=1):
    return magic + bytes([version]) + field(module) + field(qualname)


def outer(module=b"transform_passes", qualname=b"Flip", payload=b"a,b", block=None, version=1):
    block = inner() if block is None else block
    return b"PTA1" + bytes([version]) + field(module) + field(qualname) + field(payload) + field(block)


def restore(tag, data):
    return testing.erased_artifact(tag, data).restore()


@pytest.fixture
def model():
    m = tp.small_model()
    m.add_constraint(m.get_variable("x") + m.get_variable("y") <= 1)
    return m


def test_builtin_tags_restore_their_artifact_classes(model):
    _, sense = ov.PyChangeSensePass(ov.PySense.Max).forward(model, ov.PyPassContext())
    back = restore("orvo_model::change-sense", sense.serialize())
    assert type(back).__name__ == "PyChangeSensePassArtifact" and back.did_change is True


@pytest.mark.parametrize("tag, name", [
    (PENALTY, "PyEqualityConstraintsToQuadraticPenaltyArtifact"),
    ("orvo_model::ge-to-le-constraints", "PyArtifact"),
    ("orvo_model::reduce-inverted-binary", "PyReduceInvertedBinaryPassArtifact"),
])
@pytest.mark.parametrize("data", [b"", b"not an artifact"])
def test_content_free_tags_ignore_the_data(tag, name, data):
    assert type(restore(tag, data)).__name__ == name


def test_python_artifacts_restore_opaque():
    back = restore(ADAPTER, outer() + b"trailing")
    assert type(back).__name__ == "PyTransformationPassAdapterArtifact"
    assert [a for a in dir(back) if not a.startswith("__")] == []
    assert type(restore(ADAPTER, outer(qualname=b"NoneArtifact"))) is type(back)
    with pytest.raises(TypeError):
        type(back)()


@pytest.mark.parametrize("tag, data", [
    ("orvo_model::binary-spin", b"\xff\xff corrupt"),
    ("orvo_model::Change-Sense", b""),
    ("unknown", b""),
    (ADAPTER, b"PTA1"),
    (ADAPTER, b"PTA1\x01"),
    (ADAPTER, outer(version=2)),
    (ADAPTER, b"PTA1\x01" + struct.pack(">I", 10) + b"abc"),
    (ADAPTER, outer(block=inner(magic=b"PTX1"))),
    (ADAPTER, outer(module=b"\xff")),
    (ADAPTER, outer(module=b"no_such_module_here")),
    (ADAPTER, outer(qualname=b"NoDeserialize")),
    (ADAPTER, outer(qualname=b"Outer.Inner")),
    (ADAPTER, outer(block=inner(qualname=b"Flip"))),
])
def test_failures_give_one_text_without_cause(tag, data):
    with pytest.raises(ov.PyOrvoModelError) as info:
        restore(tag, data)
    assert str(info.value) == f"internal OrvoModel error: 'failed to restore artifact for tag: {tag}'"
    assert info.value.__cause__ is None


def test_le_to_eq_artifacts_restore_under_the_penalty_tag(model):
    run = ov.PyPassManager([ov.PyMinValueForConstraintAnalysis(), ov.PyLeToEqConstraintsPass()]).run(model)
    out = run.model
    entry = ov.PyTransformationRecord.decode(run.record.encode()).entries[1]
    assert (entry.pass_id, entry.artifact.type_tag) == ("orvo_model::le-to-eq-constraints", PENALTY)
    back = entry.artifact.restore()
    assert type(back).__name__ == "PyArtifact" and len(back.slackvars) == 1
    assert back.slackvars[0] in [v.name for v in out.variables()]


def every_pass_model(comparison):
    m = ov.PyModel("m", ov.PySense.Min, None)
    x, y = m.add_variable("x"), m.add_variable("y")
    n = m.add_variable("n", ov.PyVtype.Integer, 0, 3)
    m.objective = x * y + x.inv() + n
    m.add_constraint(comparison(x + y, 1), "c")
    return m


# Each built-in pass, run from a plan: its record's artifact restores to the
# class its forward makes (told apart by its members), and serializes to the
# bytes the record holds.
@pytest.mark.parametrize("passes, comparison, members", [
    (lambda: [ov.PyBinarySpinPass(ov.PyVtype.Spin)], lambda a, b: a <= b, {"map", "old_vtype", "new_vtype"}),
    (lambda: [ov.PyChangeSensePass(ov.PySense.Max)], lambda a, b: a <= b, {"did_change"}),
    (lambda: [ov.PyMaxBiasAnalysis(), ov.PyEqualityConstraintsToQuadraticPenaltyPass(2.0)],
     lambda a, b: a == b, set()),
    (lambda: [ov.PyGeToLeConstraintsPass()], lambda a, b: a >= b, set()),
    (lambda: [ov.PyIntegerToBinaryPass()], lambda a, b: a <= b, {"varmap", "offsetmap"}),
    (lambda: [ov.PyMinValueForConstraintAnalysis(), ov.PyLeToEqConstraintsPass()], lambda a, b: a <= b,
     {"slackvars"}),
    (lambda: [ov.PyReduceInvertedBinaryPass()], lambda a, b: a <= b, set()),
], ids=["binary-spin", "change-sense", "penalty", "ge-to-le", "integer-to-binary", "le-to-eq", "reduce-inverted"])
def test_every_builtin_record_artifact_restores_as_its_forward_makes(passes, comparison, members):
    model = every_pass_model(comparison)
    plan = passes()
    entry = ov.PyPassManager(plan).run(model).record.entries[-1]
    back = entry.artifact.restore()
    assert {a for a in dir(back) if not a.startswith("__")} == {"serialize", "deserialize"} | members
    assert back.serialize() == entry.artifact.data
    if len(plan) == 1:  # a pass that needs no analysis runs alone as well
        _, made = plan[0].forward(every_pass_model(comparison), ov.PyPassContext())
        assert type(back) is type(made) and made.serialize() == back.serialize()


calls = []


class Recording:
    @classmethod
    def deserialize(cls, data):
        calls.append(data)
        return tp.Flip([])


class ModelArtifact(ov.PyModel):
    pass


class Inherited(tp.Flip):
    pass


@pytest.fixture
def artifacts_module(monkeypatch):
    module = types.ModuleType("restore_artifacts")
    module.Recording, module.ModelArtifact, module.Inherited = Recording, ModelArtifact, Inherited
    module.instance = Recording()
    module.Base = ov.PyTransformationPass
    setattr(module, "Copy.PyEnvironment", ov.PyEnvironment)
    monkeypatch.setitem(sys.modules, "restore_artifacts", module)
    calls.clear()
    return module


@pytest.mark.parametrize("module, qualname, payload", [
    # A class of the module itself, or of its copy in the test extension.
    (b"_ov", b"PyEnvironment", lambda: ov.PyEnvironment().encode()),
    (b"_ov", b"PyModel", lambda: tp.small_model().encode()),
    (b"restore_artifacts", b"Copy.PyEnvironment", lambda: ov.PyEnvironment().encode()),
    # Written in Python, but `deserialize` is the module's own.
    (b"restore_artifacts", b"ModelArtifact", lambda: tp.small_model().encode()),
    # No class at all.
    (b"restore_artifacts", b"instance", lambda: b"a,b"),
    (b"builtins", b"bytes", lambda: b""),
])
def test_only_classes_written_in_python_deserialize(artifacts_module, module, qualname, payload):
    data = outer(module=module, qualname=qualname, payload=payload())
    with pytest.raises(ov.PyOrvoModelError) as info:
        restore(ADAPTER, data)
    assert str(info.value) == f"internal OrvoModel error: 'failed to restore artifact for tag: {ADAPTER}'"
    assert calls == []


def test_classes_written_in_python_deserialize(artifacts_module):
    for qualname in (b"Recording", b"Inherited"):
        back = restore(ADAPTER, outer(module=b"restore_artifacts", qualname=qualname))
        assert type(back).__name__ == "PyTransformationPassAdapterArtifact"
    assert calls == [b"a,b"]


def test_the_pass_class_is_checked_before_the_artifact_module_is_imported(artifacts_module, tmp_path, monkeypatch):
    (tmp_path / "restore_probe.py").write_text("class Art:\n    @classmethod\n    def deserialize(cls, data):\n"
                                               "        return cls()\n")
    monkeypatch.syspath_prepend(str(tmp_path))
    monkeypatch.delitem(sys.modules, "restore_probe", raising=False)
    # Not a pass class; the base itself, which no pass written in Python is.
    for block in (inner(qualname=b"Flip"), inner(module=b"restore_artifacts", qualname=b"Base")):
        with pytest.raises(ov.PyOrvoModelError):
            restore(ADAPTER, outer(module=b"restore_probe", qualname=b"Art", block=block))
        assert "restore_probe" not in sys.modules
    restore(ADAPTER, outer(module=b"restore_probe", qualname=b"Art"))
    assert "restore_probe" in sys.modules


@pytest.mark.parametrize("data, text", [
    (outer(block=inner(qualname=b"Flip")), "artifact names no pass class: transform_passes.Flip"),
    (outer(module=b"_ov", qualname=b"PyEnvironment", payload=b""),
     "artifact names no artifact class: _ov.PyEnvironment"),
])
def test_mapping_back_names_the_refused_class(model, data, text):
    artifact = testing.erased_artifact(ADAPTER, data)
    entry = ov.PyPassEntry.Transform("orvo_model::PyTransformationPassAdapter", "scale", artifact)
    sol = ov.PySolution.from_dict({"x": 1, "y": 0}, model.environment, None, None, None, None, None, None)
    with pytest.raises(ov.PyTransformError) as info:
        testing.record_of([entry]).backward(sol)
    assert str(info.value) == f"transformation error: {text}"
    assert info.value.__cause__ is None


def test_a_class_written_in_python_without_deserialize_shows_the_lookup_failure(model, artifacts_module):
    artifacts_module.Bare = type("Bare", (), {})
    artifact = testing.erased_artifact(ADAPTER, outer(module=b"restore_artifacts", qualname=b"Bare"))
    entry = ov.PyPassEntry.Transform("orvo_model::PyTransformationPassAdapter", "scale", artifact)
    sol = ov.PySolution.from_dict({"x": 1, "y": 0}, model.environment, None, None, None, None, None, None)
    with pytest.raises(ov.PyTransformError) as info:
        testing.record_of([entry]).backward(sol)
    text = "type object 'Bare' has no attribute 'deserialize'"
    assert str(info.value) == (f"transformation error: internal OrvoModel error: 'AttributeError: {text}'"
                               f" - caused by: {text}")
    assert isinstance(info.value.__cause__, AttributeError) and str(info.value.__cause__) == text


HOSTILE_ARTIFACT = """
from transform_passes import ov

class Base:
    def serialize(self):
        return b""

    @classmethod
    def deserialize(cls, data):
        return cls()

class Other(Base):
    pass

keep = []
seen = []

class Key(str):
    def __hash__(self):
        return hash("deserialize")

    def __eq__(self, other):
        # Runs inside the look-up of "deserialize" in Art's own namespace: the
        # new bases free the method order being walked, and the tuples made
        # next take its memory.
        if not keep:
            Art.__bases__ = (Other,)
            keep.extend([(float(i),) * 3 for i in range(50)])
        return False

    __ne__ = str.__ne__

Art = type("Art", (Base,), {Key("zz"): 1})

class Pass(ov.PyTransformationPass):
    def name(self):
        return "hostile"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return model, Art()

    @classmethod
    def _backward(cls, artifact, solution):
        seen.append(type(artifact).__name__)
        return solution
"""


@pytest.fixture
def hostile_module(monkeypatch):
    module = types.ModuleType("restore_hostile")
    monkeypatch.setitem(sys.modules, "restore_hostile", module)
    exec(HOSTILE_ARTIFACT, module.__dict__)
    return module


def test_an_artifact_class_whose_key_rewrites_its_bases_still_restores(hostile_module):
    # Its `deserialize` comes from a class written in Python, before and after
    # the rewrite: the class restores.
    m = tp.small_model()
    out = ov.PyPassManager([hostile_module.Pass()]).run(m)
    sol = ov.PySolution.from_dict({"x": 1, "y": 0}, None, out.model, None, None, None, None, None)
    back = out.record.backward(sol)
    assert hostile_module.keep and hostile_module.seen == ["Art"]
    assert [back.samples[0][name] for name in ("x", "y")] == [1.0, 0.0]


def test_on_a_stack_too_small_to_look_classes_up_restore_raises_the_stack_limit(model):
    # No Python code is called there: the refusal is the framework's own, not
    # a failure to restore. Built-in artifacts need no Python code.
    _, sense = ov.PyChangeSensePass(ov.PySense.Max).forward(model, ov.PyPassContext())
    raised = [raised_on_a_thread(32 * 1024, lambda: restore(tag, data))
              for tag, data in ((ADAPTER, outer()), ("orvo_model::change-sense", sense.serialize()))]
    assert [f"{type(e).__name__}: {e}" if e else None for e in raised] == [
        "PyTransformError: transformation error: too little stack left on this thread to call a pass's Python code",
        None]
