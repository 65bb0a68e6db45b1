"""Making solutions: from a 10^4 x 10^3 binary float64 array (C order,
Fortran order, a transposed view), with and without evaluating the W3 model;
from 10^4 dicts of 100 entries; and solution blobs (zstd 3 and plain), our
module next to dimod, each side in its own process of one run.

    python bench/solutions/run.py [--module-path BUILD_TREE]

dimod runs from bench/.venv-w3 (NumPy and dimod from PyPI, made on first use,
shared with the W3 benchmark). Our side imports _ov from --module-path
(default build/check). Times are the best of a few runs; ratios are ours to
dimod's (below 1: faster than dimod); bytes are the blob sizes.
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
sys.path.insert(0, str(ROOT / "bench" / "w3"))
from common import MARK, make_workload  # noqa: E402


def venv(path):
    py = path / "bin" / "python"
    if not py.exists():
        subprocess.run([sys.executable, "-m", "venv", str(path)], check=True)
    for package in ("numpy", "dimod"):
        if subprocess.run([str(py), "-c", f"import {package}"], capture_output=True).returncode != 0:
            subprocess.run([str(py), "-m", "pip", "install", "-q", "--disable-pip-version-check", package])
    return py


def side(cmd, env=None):
    out = subprocess.run(cmd, capture_output=True, text=True, env={**os.environ, **(env or {})})
    for line in out.stdout.splitlines():
        if line.startswith(MARK):
            return json.loads(line[len(MARK):])
    print(f"-- {cmd[1]} failed:\n{out.stderr[-2000:]}", file=sys.stderr)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-path", default=str(ROOT / "build" / "check"))
    args = parser.parse_args()
    py = venv(ROOT / "bench" / ".venv-w3")
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        make_workload(work)
        ours = side([sys.executable, str(HERE / "side_ov.py"), str(work)], {"PYTHONPATH": args.module_path})
        theirs = side([str(py), str(HERE / "side_dimod.py"), str(work)])
    if ours is None or theirs is None:
        sys.exit(1)
    print(f"{'line':<28}{'ours':>12}{'dimod':>12}{'ratio':>8}")
    for key in ours:
        a, b = ours[key], theirs.get(key)
        if b is None:
            continue
        unit = "B" if key.startswith("bytes") else "s"
        print(f"{key:<28}{a:>11.4g}{unit}{b:>11.4g}{unit}{a / b:>8.2f}")


if __name__ == "__main__":
    main()
