"""An empty plan run through PyPassManager next to one deep copy of the same
model, in one process: what a run costs beyond the copy it cannot avoid.

    python bench/pm/run.py [--module-path BUILD_TREE]

Imports _ov from --module-path (default build/test, the Release tree of `make test`); needs nothing from PyPI. Workload: a binary model of 10^4
variables and 10^5 objective terms (10^4 linear, 9 * 10^4 quadratic) plus 10^3
linear constraints of 10 terms each. Times are the best of a few runs; the
target is a ratio of at most 1.5.
"""

import argparse
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path[:0] = [str(HERE.parent)]
from peers import log, side  # noqa: E402

MARK = "PMRESULT "
TARGET = 1.5


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-path", default=str(ROOT / "build" / "test"))
    args = parser.parse_args()
    log("our side")
    figures = side([sys.executable, str(HERE / "side_ov.py")], {"PYTHONPATH": args.module_path}, mark=MARK)
    if figures is None:
        print("the side failed (see above)")
        return
    run, copy = figures["run"], figures["deep_clone"]
    print(f"{'PyPassManager(None).run(m)':30} {run * 1e3:10.3f} ms")
    print(f"{'m.deep_clone()':30} {copy * 1e3:10.3f} ms")
    ratio = run / copy
    print(f"ratio {ratio:.3f} (target at most {TARGET}): {'met' if ratio <= TARGET else 'MISSED'}")


if __name__ == "__main__":
    main()
