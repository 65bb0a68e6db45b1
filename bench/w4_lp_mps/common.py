"""The LP/MPS benchmark's workload and the checks every side runs on what it reads.

10^5 variables (binary; integer in [0, 20] or [-5, 20]; real in [0, inf), [-10.5, 10.5] or free), an
objective over all of them and 10^5 rows of 5 terms (<=, >=, = in turn), every coefficient a full-precision
random double. BENCH_TRANSLATE_SIZE in the environment sets both counts (bench/run.py --quick).
"""

import json
import os
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from peers import timed as best  # noqa: E402

MARK = "@@RESULT "
N_VARIABLES = N_ROWS = int(os.environ.get("BENCH_TRANSLATE_SIZE", 100_000))
TERMS = 5
INF = float("inf")
# (kind, lower, upper) by variable index modulo 6
KINDS = [("B", 0.0, 1.0), ("I", 0.0, 20.0), ("I", -5.0, 20.0), ("R", 0.0, INF), ("R", -10.5, 10.5),
         ("R", -INF, INF)]
SENSES = ["<=", ">=", "="]


def workload(seed=7):
    rng = random.Random(seed)
    objective = [rng.uniform(-10, 10) for _ in range(N_VARIABLES)]
    rows = []
    for r in range(N_ROWS):
        columns = rng.sample(range(N_VARIABLES), TERMS)
        rows.append((columns, [rng.uniform(-100, 100) for _ in columns], SENSES[r % 3], rng.uniform(-50, 50)))
    return objective, rows


def name(j):
    return f"x{j}"


def row_name(r):
    return f"c{r}"


def coefficient_pairs(objective, rows, read_objective, read_rows):
    """Each coefficient of the workload with the one read back in its place (None where none was):
    read_objective maps names to coefficients, read_rows maps row names to {name: coefficient}."""
    for j, c in enumerate(objective):
        yield c, read_objective.get(name(j), 0.0)
    for r, (columns, coefficients, _, _) in enumerate(rows):
        got = read_rows.get(row_name(r), {})
        yield from ((c, got.get(name(j))) for j, c in zip(columns, coefficients))


def differences(pairs):
    """How the coefficients read back differ from the workload's, in one pass: how many differ bit for
    bit, and the most significant digits any differing one kept (the least d at which the original,
    rounded to d digits, is what came back; None where one came back as no rounding of it)."""
    count, most = 0, 0
    for c, read in pairs:
        if read == c:
            continue
        count += 1
        if most is not None:
            kept = next((d for d in range(1, 18) if read is not None and float(f"{c:.{d}g}") == read), None)
            most = None if kept is None else max(most, kept)
    return count, most


def report(result):
    print(MARK + json.dumps(result), flush=True)

