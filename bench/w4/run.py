"""W4: reading an evaluated solution from Python (aggregation, filters, the
best samples, statistics, iteration of the results, lists of the samples and
the printed table), our module next to dimod's SampleSet, each side in its
own process of one run.

    python bench/w4/run.py [--module-path BUILD_TREE]

Sets up bench/.venv-w4 (NumPy and dimod from PyPI). Our side imports _ov from
--module-path (default build/test). Workload: the W3 model and its 10^4
samples of 1000 binaries, evaluated (objective, 10 constraint flags and the
feasibility); dimod's SampleSet comes from `from_samples_cqm` on the same
samples. Times are the best of a few runs; ratios are ours to dimod's (below
1: faster than dimod).
"""

import argparse
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
W3 = HERE.parent / "w3"
sys.path[:0] = [str(W3), str(HERE.parent)]
from common import MARK, make_workload  # noqa: E402
from peers import log, side, venv  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-path", default=str(ROOT / "build" / "test"))
    args = parser.parse_args()
    py = venv(ROOT / "bench" / ".venv-w4", ["numpy", "dimod"])
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        make_workload(work, big_variables=10, big_rows=10)
        paths = f"{HERE}:{W3}"
        log("our side")
        ours = side([str(py), str(HERE / "side_ov.py"), str(work)], {"PYTHONPATH": f"{args.module_path}:{paths}"},
                    mark=MARK)
        log("dimod")
        peer = side([str(py), str(HERE / "side_dimod.py"), str(work)], {"PYTHONPATH": paths}, mark=MARK)
    o, p = ours or {}, peer or {}

    def cell(v):
        return "n/a" if v is None else f"{v * 1e3:.3f}"

    rows = [
        ("aggregate()", "aggregate", "aggregate()", "aggregate"),
        ("filter_feasible()", "filter_feasible", "filter(lambda d: d.is_feasible)", "filter"),
        ("filter(lambda r: r.feasible)", "filter", "filter(lambda d: d.is_feasible)", "filter"),
        ("best()", "best", "lowest()", "lowest"),
        ("expectation_value(Obj)", "expectation", "weighted mean of record.energy", "mean"),
        ("cvar(0.1, Obj)", "cvar", "", None),
        ("results, reading obj_value", "iterate", "data(), reading energy", "iterate"),
        ("samples.tolist()", "tolist", "", None),
        ("str(solution)", "str", "str(sampleset)", "str"),
    ]
    print(f"built from: {o.get('built', 'n/a')}")
    print(f"{'ours':30} {'ms':>10}   {'dimod':34} {'ms':>10} {'ratio':>7}")
    for label, key, peer_label, peer_key in rows:
        mine, theirs = o.get(key), p.get(peer_key) if peer_key else None
        ratio = f"{mine / theirs:.3f}" if mine is not None and theirs else ""
        print(f"{label:30} {cell(mine):>10}   {peer_label:34} {cell(theirs) if peer_key else '':>10} {ratio:>7}")
    if ours is None or peer is None:
        print("a side failed (see above)")


if __name__ == "__main__":
    main()
