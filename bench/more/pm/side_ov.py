"""Times PyPassManager(None).run(m) and m.deep_clone() on one model and prints
both after the marker."""

import json
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2]))
import _ov  # noqa: E402
from peers import best  # noqa: E402

MARK = "PMRESULT "
VARIABLES, QUADRATIC, CONSTRAINTS, PER_CONSTRAINT = 10_000, 90_000, 1_000, 10


def make_model():
    rng = random.Random(7)
    m = _ov.PyModel("bench", _ov.PySense.Min, _ov.PyEnvironment())
    x = m.add_variables("x", VARIABLES, delimiter="")
    pairs = set()
    while len(pairs) < QUADRATIC:
        i, j = rng.randrange(VARIABLES), rng.randrange(VARIABLES)
        if i != j:
            pairs.add((min(i, j), max(i, j)))
    m.objective = _ov.quicksum([rng.uniform(-1, 1) * v for v in x]) + _ov.quicksum(
        [rng.uniform(-1, 1) * x[i] * x[j] for i, j in sorted(pairs)])
    for c in range(CONSTRAINTS):
        terms = _ov.quicksum([x[rng.randrange(VARIABLES)] for _ in range(PER_CONSTRAINT)])
        m.add_constraint(terms <= PER_CONSTRAINT // 2, f"c{c}")
    return m


model = make_model()
manager = _ov.PyPassManager(None)
figures = {"deep_clone": best(model.deep_clone, 7), "run": best(lambda: manager.run(model), 7)}
print(MARK + json.dumps(figures), flush=True)
