"""LP and MPS translation next to highspy and PuLP, each side in its own process of one run.

    python bench/translate/run.py [--module-path BUILD_TREE]

Sets up bench/.venv-translate (highspy, PuLP, NumPy from PyPI) with this interpreter; our side imports _ov
from --module-path (default build/test), so run it with the interpreter that module was built for.
Workload: bench/translate/common.py. Times are the best of three runs; ratios are ours to the peer's (below
1: faster). Every side's files are read back by us, ours by highspy, with the coefficients compared bit for
bit to the workload (mismatch counts at the end).
"""

import argparse
import json
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path[:0] = [str(HERE), str(HERE.parent)]
from common import MARK  # noqa: E402
from peers import log, side, venv  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-path", default=str(ROOT / "build" / "test"))
    args = parser.parse_args()
    py = str(venv(ROOT / "bench" / ".venv-translate", ["numpy", "highspy", "pulp"]))
    peers_env = {"PYTHONPATH": str(HERE)}

    def run(cmd, env):
        return side(cmd, env, mark=MARK) or {}

    with tempfile.TemporaryDirectory() as tmp:
        log("highspy")
        highs = run([py, str(HERE / "side_highspy.py"), tmp], peers_env)
        log("PuLP")
        pulp = run([py, str(HERE / "side_pulp.py"), tmp], peers_env)
        log("our side")
        ours = run([py, str(HERE / "side_ov.py"), tmp], {"PYTHONPATH": f"{args.module_path}:{HERE}"})
        log("highspy reads our files")
        check = run([py, str(HERE / "side_highspy.py"), tmp, "--check"], peers_env)

    def cell(key, peer):
        mine, theirs = ours.get(key), peer.get(key.replace("_string", "_file"))
        if mine is None:
            return "n/a"
        return f"{mine:.4g}" + (f" ({mine / theirs:.2f}x)" if theirs else "")

    def plain(value):
        return "n/a" if value is None else f"{value:.4g}"

    print(f"{'line':28} {'_ov (ratio to highspy)':>24} {'highspy':>10} {'PuLP':>10}")
    for fmt in ("lp", "mps"):
        for what, unit in (("string", "s"), ("file", "s"), ("read", "s"), ("bytes", "B")):
            key = f"{fmt}_{what}"
            label = {"string": "from_ov to a string", "file": "from_ov to a file", "read": "to_ov of the file",
                     "bytes": "file size"}[what]
            peer_key = key.replace("_string", "_file")
            print(f"{fmt.upper() + ' ' + label:28} {cell(key, highs):>24} {plain(highs.get(peer_key)):>10} "
                  f"{plain(pulp.get(peer_key)) if what != 'read' else 'n/a':>10}  {unit}")
    mismatches = {k: v for part in (ours, check) for k, v in part.items() if k.endswith("mismatches")}
    print("coefficients differing from the workload:", json.dumps(mismatches))


if __name__ == "__main__":
    main()
