"""Memory follows the model, never the environment's next index: each
operation runs in a child process whose address space is capped at 512 MiB
(the interpreter with NumPy takes about 140 MiB; one bit per index would take
512 MiB alone), on a model of an environment decoded from a 27-byte blob
whose next index is 2**32 - 3 (x at index 1, y at index 2**32 - 4, and room
for the two variables the pipeline adds)."""
import textwrap

import pytest

from expression_blobs import _bytes, _packed_u32, _u32, blob
from support import run_with_memory_cap

LIMIT = 1 << 29
ENVIRONMENT = blob(_packed_u32(3, [1, 2**32 - 4]) + _bytes(7, b"x") + _bytes(7, b"y") + _u32(24, 2**32 - 3))

PRELUDE = """
import _ov as ov
env = ov.PyEnvironment.decode({blob!r})
x, y = env.get_variable("x"), env.get_variable("y")
quadratic = ov.PyModel("q", ov.PySense.Min, env)
quadratic.objective = 2 * x + x * y - y
constrained = ov.PyModel("c", ov.PySense.Min, env)
constrained.objective = 2 * x + 3 * y + x * y
constrained.add_constraint(x + y <= 1, "c")
"""


@pytest.mark.parametrize("operation", [
    "ov.PySolution.from_random(3, 0, None, constrained, None, None)",
    """
    s = ov.PySolution.from_random(3, 0, None, constrained, None, None)
    assert list(constrained.evaluate(s).obj_values) == list(s.obj_values)
    assert constrained.evaluate_sample(s.samples[0]).obj_value == s.obj_values[0]
    constrained.violated_constraints(s.samples[0])
    assert constrained.objective.evaluate_sample({"x": 1.0, "y": 1.0}) == 6.0
    assert constrained.objective.evaluate_sample(s.samples[1]) == s.obj_values[1]
    """,
    "ov.PyLpTranslator.from_ov(constrained)",
    "ov.PyMpsTranslator.from_ov(constrained)",
    "ov.PyQuboTranslator.from_ov(quadratic)",
    "ov.PyBqmTranslator.from_ov(quadratic)",
    "ov.PyPassManager([ov.PyToUnconstrainedBinaryPipeline(1.0)]).run(constrained)",
], ids=["random", "evaluate", "lp", "mps", "qubo", "bqm", "unconstrained_binary"])
def test_operation_on_a_huge_next_index_stays_small(operation):
    run = run_with_memory_cap(PRELUDE.format(blob=ENVIRONMENT) + textwrap.dedent(operation), LIMIT)
    assert run.returncode == 0, run.stderr[-2000:]
