"""The one bound on nesting, 99 levels of pipelines and if-else passes below a
manager's own steps: every place that enforces it takes the 99th level and
refuses the 100th, in the same words."""
import pytest

testing = pytest.importorskip("_ov_testing")
import transform_passes as tp  # noqa: E402

ov = tp.ov
Entry = ov.PyPassEntry
Record = ov.PyTransformationRecord

PLAN = "transformation error: pipelines and if-else passes nest deeper than 99 levels"
RECORD = "transformation record nests pipelines and if-else passes deeper than 99 levels"


def pipelines(levels):
    """`levels` pipelines, each inside the next."""
    p = ov.PyPipeline("p1", [tp.ScaleObjective()])
    for level in range(2, levels + 1):
        p = ov.PyPipeline(f"p{level}", [p])
    return p


def record(levels):
    """A record holding `levels` pipeline entries, each inside the next."""
    r = testing.record_of([])
    for _ in range(levels):
        r = testing.record_of([Entry.Pipeline("p", r)])
    return r


def field(number, payload):
    """A length-delimited protocol-buffers field."""
    size, length = len(payload), bytearray()
    while size >= 0x80:
        length.append(size & 0x7F | 0x80)
        size >>= 7
    length.append(size)
    return bytes([number << 3 | 2]) + bytes(length) + payload


def record_message(levels):
    """The message of record(levels), written by hand: past the bound the
    module refuses to write it."""
    message = b""
    for _ in range(levels):
        message = field(1, field(1, b"PassEntry::Pipeline") + field(4, message))
    return message


class ChooseNested(tp.Choose):
    """Chooses a plan that is one level itself, the rest pipelines."""

    def __init__(self, levels):
        self.plan = ov.PyControlFlowPlan("deep", [pipelines(levels - 1)])

    def _run(self, model, ctx):
        return self.plan


def map_back(levels):
    model = tp.small_model()
    solution = ov.PySolution.from_dict({"x": 1, "y": 0}, model.environment, None, None, None, None, None, None)
    return record(levels).backward(solution)


@pytest.mark.parametrize("refuse, error, text", [
    pytest.param(lambda n: ov.PyPipeline("outer", [pipelines(n - 1)]), ov.PyTransformError, PLAN,
                 id="building a pipeline"),
    pytest.param(lambda n: ov.PyPipeline("outer", []).add(pipelines(n - 1)), ov.PyTransformError, PLAN,
                 id="adding to a pipeline"),
    pytest.param(lambda n: ov.PyIfElsePass(lambda m, c: True, [], [pipelines(n - 1)], "ie"),
                 ov.PyTransformError, PLAN, id="building an if-else pass"),
    pytest.param(lambda n: ov.PyPassManager([ChooseNested(n)]).run(tp.small_model()), ov.PyTransformError, PLAN,
                 id="running a chosen plan"),
    pytest.param(map_back, ov.PyTransformError, "transformation error: " + RECORD, id="mapping back"),
    pytest.param(lambda n: Record.decode(record_message(n)), ov.PyDecodeError, "decoding failed: " + RECORD,
                 id="decoding a record"),
    # Only a record built by hand gets this deep, so writing it is our fault.
    pytest.param(lambda n: record(n).encode(), ov.PyOrvoModelError, f"internal OrvoModel error: '{RECORD}'",
                 id="encoding a record"),
])
def test_the_100th_level_is_refused_alike_everywhere(refuse, error, text):
    refuse(99)
    with pytest.raises(error) as info:
        refuse(100)
    assert type(info.value) is error and str(info.value) == text
