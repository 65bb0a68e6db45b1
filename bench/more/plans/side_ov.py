"""Times the requirement check and the run of long plans: n analysis steps
written in Python, each providing a key of its own, alone and followed by n
if-else steps; the check refuses the plan at a last step whose requirement
no step meets, after walking all of it. Prints the seconds per size after the
marker. Both walks cost the keys each step names, so the times grow as n."""

import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2]))
import _ov  # noqa: E402
from peers import best  # noqa: E402

MARK = "PLANSRESULT "
SIZES = [4_000, 16_000, 64_000]


class Provides(_ov.PyAnalysisPass):
    def __init__(self, key):
        self.key = key

    def name(self):
        return self.key

    def requires(self):
        return []

    def provides(self):
        return self.key

    def _run(self, model, ctx):
        return 1


class Requires(_ov.PyTransformationPass):
    def name(self):
        return "requires-absent"

    def requires(self):
        return ["absent"]

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return model, None


def small_model():
    m = _ov.PyModel("m", _ov.PySense.Min, None)
    x = m.add_variable("x", _ov.PyVtype.Binary)
    m.objective = 2 * x
    return m


def refused(manager, model):
    try:
        manager.run(model)
    except _ov.PyTransformError:
        return
    raise AssertionError("the plan was not refused")


def main():
    model = small_model()
    figures = {}
    for n in SIZES:
        analyses = [Provides(f"k{i}") for i in range(n)]
        branches = [_ov.PyIfElsePass(lambda m, c: True, [Provides("z")], [], f"ie{i}") for i in range(n)]
        check = _ov.PyPassManager(analyses + branches + [Requires()])
        run_analyses = _ov.PyPassManager(analyses)
        run_both = _ov.PyPassManager(analyses + branches)
        figures[n] = {
            "check": best(lambda: refused(check, model), 3),
            "run analyses": best(lambda: run_analyses.run(model), 3),
            "run analyses and if-else": best(lambda: run_both.run(model), 3),
        }
    print(MARK + json.dumps(figures), flush=True)


main()
