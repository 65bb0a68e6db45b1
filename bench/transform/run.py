"""Built-in and Python-defined transformations: PyBinarySpinPass forward and
backward next to dimod's change_vartype, and a plan of 100 Python-defined
no-op transformations set against the floor of what one step cannot avoid;
each side in its own process of one run.

    python bench/transform/run.py [--module-path BUILD_TREE]

Sets up bench/.venv-transform (NumPy and dimod from PyPI). Our side imports
_ov from --module-path (default build/test, the Release tree of `make test`): plans run through PyPassManager, which also deep-copies the model once
per run; that copy falls into the per-step figure.

Workload: a spin model of 10^4 variables and 10^5 quadratic terms turned into
binaries (dimod: BinaryQuadraticModel.change_vartype("BINARY",
inplace=False)); 10^3 binary samples mapped back to spins (dimod:
SampleSet.change_vartype); 100 no-op steps on the same model, per step, next to
two deep_clone copies of it and the Python calls of one step. Times are the
best of a few runs; ratios below 1 are faster than the reference.
"""

import argparse
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path[:0] = [str(HERE), str(HERE.parent)]
from common import MARK, make_workload  # noqa: E402
from peers import log, side, venv  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-path", default=str(ROOT / "build" / "test"))
    args = parser.parse_args()
    py = venv(ROOT / "bench" / ".venv-transform", ["numpy", "dimod"])
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        make_workload(work)
        log("our side")
        ours = side([str(py), str(HERE / "side_ov.py"), str(work)], {"PYTHONPATH": f"{args.module_path}:{HERE}"},
                    mark=MARK)
        log("dimod")
        peer = side([str(py), str(HERE / "side_dimod.py"), str(work)], {"PYTHONPATH": str(HERE)}, mark=MARK)
    o, p = ours or {}, peer or {}

    def ms(v):
        return "n/a" if v is None else f"{v * 1e3:.3f}"

    def ratio(a, b):
        return "n/a" if a is None or not b else f"{a / b:.3f}"

    rows = [
        ("PyBinarySpinPass(Binary).forward", o.get("forward"), "bqm.change_vartype(BINARY)", p.get("forward")),
        ("PyBinarySpinPass.backward, 10^3", o.get("backward"), "SampleSet.change_vartype", p.get("backward")),
        ("no-op Python step (plan of 100)", o.get("plan_step"), "floor: 2 deep_clone + calls", o.get("floor_step")),
    ]
    print(f"{'ours':34} {'ms':>10}   {'reference':30} {'ms':>10} {'ratio':>7}")
    for label, mine, ref_label, ref in rows:
        print(f"{label:34} {ms(mine):>10}   {ref_label:30} {ms(ref):>10} {ratio(mine, ref):>7}")
    if ours is None or peer is None:
        print("a side failed (see above)")


if __name__ == "__main__":
    main()
