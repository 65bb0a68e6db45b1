"""QUBO and BQM translation, our module next to dimod, each side in its own
process of one run.

    python bench/translate_qubo/run.py [--module-path BUILD_TREE]

Sets up bench/.venv-qubo (NumPy and dimod from PyPI); our side imports _ov
from --module-path (default build/test).

Workload: a dense 2000 x 2000 float64 QUBO; a BQM of 10^4 named binaries,
10^4 linear and 10^6 distinct quadratic terms. Lines: the QUBO to a model
(PyQuboTranslator.to_ov) next to BinaryQuadraticModel(Q, "BINARY") and
from_qubo of the dense dict; the model back to its matrix
(from_ov(m).matrix) next to to_qubo; the BQM arrays to a model and back
(PyBqmTranslator.to_ov, from_ov) next to from_numpy_vectors and
to_numpy_vectors. Times are the best of three; the ratio is dimod's time
over ours (2.00x: twice as fast as dimod). The energies of a few samples,
computed from each side's output, must agree.
"""

import argparse
import math
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path[:0] = [str(HERE), str(HERE.parent)]
from common import MARK, make_workload  # noqa: E402
from peers import log, side, venv  # noqa: E402


def close(a, b):
    return len(a) == len(b) and all(math.isclose(x, y, rel_tol=1e-9, abs_tol=1e-6) for x, y in zip(a, b))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-path", default=str(ROOT / "build" / "test"))
    args = parser.parse_args()
    py = venv(ROOT / "bench" / ".venv-qubo", ["numpy", "dimod"], check=True)
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        log("workload")
        make_workload(work)
        log("our side")
        ours = side([str(py), str(HERE / "side_ov.py"), str(work)], {"PYTHONPATH": f"{args.module_path}:{HERE}"},
                    mark=MARK)
        log("dimod")
        peer = side([str(py), str(HERE / "side_dimod.py"), str(work)], {"PYTHONPATH": str(HERE)}, mark=MARK)
    if ours is None or peer is None:
        sys.exit("a side failed (see above)")

    checks = {"dense matrix energies": close(ours["dense"], peer["dense"]),
              "dense dict energy": math.isclose(ours["dense"][0], peer["dense_dict"], rel_tol=1e-9),
              "BQM vector energies": close(ours["sparse"], peer["sparse"])}
    rows = [
        ("QUBO 2000^2 to model", "qubo_to_ov", "BQM(Q, 'BINARY')", "qubo_dense"),
        ("", "qubo_to_ov", "from_qubo(dict)", "qubo_from_qubo"),
        ("model to QUBO matrix", "qubo_from_ov", "to_qubo()", "qubo_to_qubo"),
        ("BQM 10^4 vars, 10^6 terms, to model", "bqm_to_ov", "from_numpy_vectors", "bqm_from_vectors"),
        ("model to BQM lists", "bqm_from_ov", "to_numpy_vectors", "bqm_to_vectors"),
    ]
    print(f"| {'line':36} | {'_ov s':>8} | {'dimod':20} | {'dimod s':>8} | {'ratio':>7} |")
    print(f"|{'-' * 38}|{'-' * 10}|{'-' * 22}|{'-' * 10}|{'-' * 9}|")
    for label, mine, peer_label, theirs in rows:
        t, d = ours[mine], peer[theirs]
        print(f"| {label:36} | {t:8.4f} | {peer_label:20} | {d:8.4f} | {d / t:6.2f}x |")
    print(f"floor of the BQM lists (ndarray.tolist of the four arrays): {ours['lists_floor']:.4f} s")
    for name, ok in checks.items():
        print(f"cross-check {name}: {'equal' if ok else 'DIFFERENT'}")
    if not all(checks.values()):
        sys.exit(1)


if __name__ == "__main__":
    main()
