import pytest

testing = pytest.importorskip("_ov_testing")
import transform_passes as tp  # noqa: E402

ov = tp.ov
Entry = ov.PyPassEntry
Record = ov.PyTransformationRecord


@pytest.fixture
def model():
    return tp.small_model()


@pytest.fixture
def record(model):
    return ov.PyPassManager([tp.CountVariables(), tp.ScaleObjective()]).run(model).record


def solution_for(model):
    return ov.PySolution.from_dict({"x": 1, "y": 0}, model.environment, None, None, None, None, None, None)


@pytest.fixture
def tree(record):
    # [Analysis "first", Pipeline "Outer-Pipe" [count, scale], ControlFlow "chooser"/"plan-B" [count, scale]]
    return testing.record_of([Entry.Analysis("first"), Entry.Pipeline("Outer-Pipe", record),
                              Entry.ControlFlow("chooser", "plan-B", record)])


def test_entries_are_fresh_copies_of_the_top_level(record, tree):
    a, b = record.entries, record.entries
    assert [str(e) for e in a] == ["AnalysisEntry(count)", "TransformEntry(scale)"]
    assert a[1] is not b[1] and a[1].artifact is not a[1].artifact
    assert a[1].artifact.data == b[1].artifact.data
    assert type(a[1]) is Entry.Transform and isinstance(a[1], Entry)
    assert a[1].pass_id == "orvo_model::PyTransformationPassAdapter"
    assert a[1].artifact.type_tag == "orvo_model::PyTransformationPassAdapterArtifact"
    assert [str(e) for e in tree.entries] == ["AnalysisEntry(first)", "PipelineEntry(Outer-Pipe)",
                                              "ControlFlowEntry(chooser)"]


@pytest.mark.parametrize("query, exact, found", [
    ("SCALE", False, "TransformEntry(scale)"),
    ("orvo_model::PyTransformationPassAdapter", True, "TransformEntry(scale)"),
    ("outer", False, "PipelineEntry(Outer-Pipe)"),
    ("plan-B", True, "ControlFlowEntry(chooser)"),
    ("count", True, "AnalysisEntry(count)"),
    ("FIRST", False, "AnalysisEntry(first)"),
])
def test_find_walks_depth_first_over_the_fields_of_each_kind(tree, query, exact, found):
    assert str(tree.find(query, exact)) == found


@pytest.mark.parametrize("query, exact, text", [
    ("", True, "transformation error: query failed: must not be empty"),
    ("", False, "transformation error: query failed: must not be empty"),
    ("SCALE", True, "transformation error: query failed: no exact entry match found for 'SCALE'"),
    ("NOTHING", False, "transformation error: query failed: no partial entry match found for 'NOTHING'"),
])
def test_find_failures(tree, query, exact, text):
    with pytest.raises(ov.PyTransformError) as info:
        tree.find(query, exact)
    assert str(info.value) == text


def test_find_takes_a_numpy_bool_but_no_int(record):
    np = pytest.importorskip("numpy")
    assert str(record.find("count", np.bool_(True))) == "AnalysisEntry(count)"
    with pytest.raises(TypeError) as info:
        record.find("count", 1)
    assert info.value.__notes__ == ["while processing 'exact'"]


@pytest.mark.parametrize("compress", [True, False, None])
def test_encode_decode_round_trip(tree, compress):
    blob = tree.encode(compress=compress)
    back = Record.decode(blob)
    assert [str(e) for e in back.entries] == [str(e) for e in tree.entries]
    assert back.find("scale", True).artifact.data == tree.find("scale", True).artifact.data


def test_decode_rules():
    assert Record.decode(b"").entries == []
    with pytest.raises(TypeError) as info:
        Record.decode(bytearray(b""))
    assert info.value.__notes__ == ["while processing 'data'"]
    with pytest.raises(ov.PyDecodeError, match="^decoding failed: "):
        Record.decode(b"\x0a\x03abc")
    with pytest.raises(TypeError):
        Record()


def test_backward_maps_a_copy_and_checks_its_argument(model, record):
    sol = solution_for(model)
    back = record.backward(sol)
    assert back is not sol and back.variable_names == ["x", "y"]

    class Holder:
        _s = sol

    with pytest.raises(TypeError) as info:
        record.backward(Holder())
    assert info.value.__notes__ == ["while processing 'solution'"]


def test_backward_of_an_unregistered_id_fails(model, record):
    ghost = Entry.Transform("no-such-id", "ghost", record.entries[1].artifact)
    with pytest.raises(ov.PyTransformError) as info:
        testing.record_of([ghost]).backward(solution_for(model))
    assert str(info.value) == "transformation error: unregistered pass for backwards 'no-such-id'"


def test_a_failed_run_carries_its_partial_record(model):
    with pytest.raises(ov.PyTransformError) as info:
        ov.PyPassManager([tp.ScaleObjective(), tp.Raising()]).run(model)
    assert [str(e) for e in info.value.record.entries] == ["TransformEntry(scale)"]
    assert isinstance(info.value.__cause__, KeyError)


VARIANTS = [
    (Entry.Transform, "(pass_id, pass_name, artifact)", "A transformation pass entry",
     ("pass_id", "pass_name", "artifact")),
    (Entry.Analysis, "(pass_name)", "An analysis pass (no artifact, not reversed)", ("pass_name",)),
    (Entry.MetaAnalysis, "(pass_name)", "A meta-analysis pass (no artifact, not reversed)",
     ("pass_name",)),
    (Entry.Pipeline, "(name, record)", "A nested sub-pipeline", ("name", "record")),
    (Entry.ControlFlow, "(pass_name, name, record)", "A nested sub-pipeline originating from a "
     "ControlFlow", ("pass_name", "name", "record")),
    (Entry.Composite, "(pass_id, pass_name, artifact)", "", ("pass_id", "pass_name", "artifact")),
]


@pytest.mark.parametrize("cls, signature, doc, fields", VARIANTS)
def test_variant_classes(cls, signature, doc, fields):
    assert issubclass(cls, Entry) and cls.__module__ == "builtins"
    assert cls.__qualname__ == "PyPassEntry." + cls.__name__
    assert cls.__text_signature__ == signature and cls.__doc__ == doc and cls.__match_args__ == fields


def test_entries_copy_what_they_are_given_and_match_by_position(record):
    art = record.entries[1].artifact
    e = Entry.Composite("id", "", art)
    del art
    assert str(e) == "CompositeEntry()" and e.artifact.type_tag.endswith("AdapterArtifact")
    match Entry.Pipeline("p", record):
        case Entry.Pipeline(name, rec):
            assert name == "p" and type(rec) is Record and len(rec.entries) == 2
    with pytest.raises(TypeError):
        Entry()
    with pytest.raises(TypeError):
        type(e.artifact)()


@pytest.mark.parametrize("make, note, text", [
    (lambda r, a: Entry.Transform("i", "n", 3), "artifact", "'int' object is not an instance of 'PyErasedArtifact'"),
    (lambda r, a: Entry.Pipeline("p", []), "record", "'list' object is not an instance of 'PyTransformationRecord'"),
    (lambda r, a: Entry.Transform("i", 1, 3), "pass_name", None),
    (lambda r, a: Entry.ControlFlow("p", b"n", r), "name", None),
])
def test_variant_constructors_check_in_order(record, make, note, text):
    with pytest.raises(TypeError) as info:
        make(record, record.entries[1].artifact)
    assert info.value.__notes__ == [f"while processing '{note}'"]
    if text is not None:
        assert str(info.value) == text


def run_entries(model):
    plan = [tp.ListPasses(), tp.Choose(), ov.PyPipeline("pipe", [tp.CountVariables()]), tp.ReadCount()]
    return ov.PyPassManager(plan).run(model).record.entries


@pytest.mark.parametrize("make, cls, fields, text, nested", [
    (lambda m, r: run_entries(m)[0], Entry.MetaAnalysis, {"pass_name": "list"}, "MetaAnalysisEntry(list)", None),
    (lambda m, r: run_entries(m)[1], Entry.ControlFlow, {"pass_name": "choose", "name": "chosen"},
     "ControlFlowEntry(choose)", ["TransformEntry(scale)"]),
    (lambda m, r: run_entries(m)[2], Entry.Pipeline, {"name": "pipe"}, "PipelineEntry(pipe)",
     ["AnalysisEntry(count)"]),
    (lambda m, r: run_entries(m)[3], Entry.Composite,
     {"pass_id": "orvo_model::PyCompositePassAdapter", "pass_name": "read"}, "CompositeEntry(read)", None),
    (lambda m, r: Entry.MetaAnalysis("meta"), Entry.MetaAnalysis, {"pass_name": "meta"}, "MetaAnalysisEntry(meta)",
     None),
    (lambda m, r: Entry.ControlFlow("cf", "plan", r), Entry.ControlFlow, {"pass_name": "cf", "name": "plan"},
     "ControlFlowEntry(cf)", ["AnalysisEntry(count)", "TransformEntry(scale)"]),
    (lambda m, r: Entry.Analysis("a"), Entry.Analysis, {"pass_name": "a"}, "AnalysisEntry(a)", None),
])
def test_entries_of_every_kind_carry_their_fields(model, record, make, cls, fields, text, nested):
    entry = make(model, record)
    assert type(entry) is cls and str(entry) == text
    assert {f: getattr(entry, f) for f in fields} == fields
    if nested is None:
        assert not hasattr(entry, "record")
    else:
        assert [str(e) for e in entry.record.entries] == nested
