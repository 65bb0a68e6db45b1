"""W3: evaluating a model on many samples, the violated constraints of single
samples, and model blobs, our module next to dimod, each side in its own
process of one run.

    python bench/w3/run.py [--module-path BUILD_TREE] [--core-bench BINARY]

Sets up bench/.venv-w3 (NumPy and dimod from PyPI). Our Python side imports
_ov from --module-path (default build/test) and evaluates through
PySolution.from_arrays with the model; the core's own evaluation lines run
through bench_w3_core, built here into build/bench-w3 unless --core-bench
names it. The blob lines run the sides of bench/w6.

Workload: 10^4 samples of 1000 binaries, ~5*10^4 quadratic terms, 10 linear
constraints of 200 terms; 10^3 single-sample violation checks; a model of
10^5 variables and 10^5 three-term rows encoded (zstd 3 and plain) and
decoded. Times are the best of a few runs; ratios are ours to dimod's
(below 1: faster than dimod).
"""

import argparse
import json
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
W6 = HERE.parent / "w6"
sys.path[:0] = [str(HERE), str(HERE.parent)]
from common import MARK, make_workload  # noqa: E402
from peers import log, side, venv  # noqa: E402


def core_bench(args):
    if args.core_bench:
        return Path(args.core_bench)
    build = ROOT / "build" / "bench-w3"
    cmd = ["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DOV_BUILD_BENCH=ON",
           "-DOV_BUILD_PYTHON=OFF", "-DOV_BUILD_TESTS=OFF", "-DCMAKE_BUILD_TYPE=Release"]
    subprocess.run(cmd, check=True, capture_output=True)
    subprocess.run(["cmake", "--build", str(build), "--target", "bench_w3_core", "-j", "4"], check=True,
                   capture_output=True)
    return build / "bench_w3_core"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-path", default=str(ROOT / "build" / "test"))
    parser.add_argument("--core-bench")
    args = parser.parse_args()
    py = venv(ROOT / "bench" / ".venv-w3", ["numpy", "dimod"])
    core = core_bench(args)
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        make_workload(work)
        shape = json.loads((work / "shape.json").read_text())
        log("our side")
        ov = side([str(py), str(HERE / "side_ov.py"), str(work)], {"PYTHONPATH": f"{args.module_path}:{HERE}"},
                  mark=MARK)
        log("core evaluation")
        ov_core = side([str(core), str(work / "model.bin"), str(work / "samples.bin"), str(shape["samples"]),
                        str(shape["variables"]), "1000"], mark=MARK, bare=True) if ov else None
        log("dimod")
        peer = side([str(py), str(HERE / "side_dimod.py"), str(work)], {"PYTHONPATH": str(HERE)}, mark=MARK)
        log("blobs")
        blobs = side([str(py), str(W6 / "side_ov.py"), str(work)], {"PYTHONPATH": f"{args.module_path}:{HERE}"},
                     mark=MARK) or {}
        peer_blobs = side([str(py), str(W6 / "side_dimod.py"), str(work)], {"PYTHONPATH": str(HERE)},
                          mark=MARK) or {}
        log("numpy floor (one thread)")
        one = {"OMP_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "MKL_NUM_THREADS": "1",
               "PYTHONPATH": str(HERE)}
        floor = side([str(py), str(HERE / "side_numpy.py"), str(work)], one, mark=MARK)

    def cell(ours, theirs):
        if ours is None:
            return "n/a"
        if theirs is None:
            return f"{ours:.4g}"
        return f"{ours:.4g} ({ours / theirs:.2f}x)"

    p = peer or {}
    rows = [
        ("evaluate, 10^4 samples (from_arrays)", (ov or {}).get("evaluate"), p.get("evaluate"), "s"),
        ("evaluate, 10^4 samples (core, all cores)", (ov_core or {}).get("evaluate"), p.get("evaluate"), "s"),
        ("violated constraints, 10^3 rows (core)", (ov_core or {}).get("violated"), p.get("violated"), "s"),
    ]
    for label, compress in (("zstd 3", "zstd"), ("plain", "plain")):
        for what, unit in (("encode", "s"), ("decode", "s"), ("bytes", "B")):
            key = f"model_{what}_{compress}"
            rows.append((f"{what} {label}", blobs.get(key), peer_blobs.get(key), unit))
    print(f"{'line':44} {'_ov (ratio to dimod)':>24} {'dimod':>12}")
    for label, ours, theirs, unit in rows:
        print(f"{label:44} {cell(ours, theirs):>24} {('n/a' if theirs is None else f'{theirs:.4g}'):>12}  {unit}")
    if floor:
        print(f"{'evaluate, NumPy dense floor (1 thread)':44} {floor['evaluate']:>24.4g}")
    if peer is None:
        print("dimod: did not install or failed (see above)")
    print("dimod's compressed CQM file is set against our zstd 3 blob, its plain file against our plain one.")


if __name__ == "__main__":
    main()
