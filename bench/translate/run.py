"""LP and MPS translation next to highspy and PuLP, each side in its own process of one run.

    python bench/translate/run.py [--module-path BUILD_TREE]

Sets up bench/.venv-translate (highspy, PuLP, NumPy from PyPI) with this interpreter; our side imports _ov
from --module-path (default build/check), so run it with the interpreter that module was built for.
Workload: bench/translate/common.py. Times are the best of three runs; ratios are ours to the peer's (below
1: faster). Every side's files are read back by us, ours by highspy, with the coefficients compared bit for
bit to the workload (mismatch counts at the end).
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from common import MARK  # noqa: E402


def log(msg):
    print(f"-- {msg}", file=sys.stderr, flush=True)


def venv(path):
    py = path / "bin" / "python"
    if not py.exists():
        subprocess.run([sys.executable, "-m", "venv", str(path)], check=True)
    for package, module in (("numpy", "numpy"), ("highspy", "highspy"), ("pulp", "pulp")):
        if subprocess.run([str(py), "-c", f"import {module}"], capture_output=True).returncode != 0:
            subprocess.run([str(py), "-m", "pip", "install", "-q", "--disable-pip-version-check", package])
    return py


def side(cmd, env):
    out = subprocess.run(cmd, capture_output=True, text=True, env={**os.environ, **env})
    for line in out.stdout.splitlines():
        if line.startswith(MARK):
            return json.loads(line[len(MARK):])
    log(f"{Path(cmd[1]).name} failed:\n{out.stderr[-2000:]}")
    return {}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-path", default=str(ROOT / "build" / "check"))
    args = parser.parse_args()
    py = str(venv(ROOT / "bench" / ".venv-translate"))
    peers_env = {"PYTHONPATH": str(HERE)}
    with tempfile.TemporaryDirectory() as tmp:
        log("highspy")
        highs = side([py, str(HERE / "side_highspy.py"), tmp], peers_env)
        log("PuLP")
        pulp = side([py, str(HERE / "side_pulp.py"), tmp], peers_env)
        log("our side")
        ours = side([py, str(HERE / "side_ov.py"), tmp], {"PYTHONPATH": f"{args.module_path}:{HERE}"})
        log("highspy reads our files")
        check = side([py, str(HERE / "side_highspy.py"), tmp, "--check"], peers_env)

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
