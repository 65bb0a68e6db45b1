"""Making solutions: from a 10^4 x 10^3 binary float64 array (C order,
Fortran order, a transposed view), with and without evaluating the W3 model;
from 10^4 dicts of 100 entries; and solution blobs (zstd 3 and plain), our
module next to dimod, each side in its own process of one run.

    python bench/solutions/run.py [--module-path BUILD_TREE]

dimod runs from bench/.venv-w3 (NumPy and dimod from PyPI, made on first use,
shared with the W3 benchmark). Our side imports _ov from --module-path
(default build/test). Times are the best of a few runs; ratios are ours to
dimod's (below 1: faster than dimod); bytes are the blob sizes.
"""

import argparse
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path[:0] = [str(ROOT / "bench" / "w3"), str(ROOT / "bench")]
from common import MARK, make_workload  # noqa: E402
from peers import side, venv  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-path", default=str(ROOT / "build" / "test"))
    args = parser.parse_args()
    py = venv(ROOT / "bench" / ".venv-w3", ["numpy", "dimod"])
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        make_workload(work)
        ours = side([sys.executable, str(HERE / "side_ov.py"), str(work)], {"PYTHONPATH": args.module_path},
                    mark=MARK)
        theirs = side([str(py), str(HERE / "side_dimod.py"), str(work)], mark=MARK)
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
