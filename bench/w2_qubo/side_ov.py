"""Our side: a dense QUBO to a model and back to its matrix, and a BQM of
parallel arrays to a model and back to its lists."""

import sys
from pathlib import Path

import numpy as np

import _ov
from common import best, dense_energies, load, report, sparse_energies

data = load(Path(sys.argv[1]))
Q = _ov.PyQuboTranslator
q = data["q"]
qubo_to_ov, model = best(lambda: Q.to_ov(q, 0.0, None, None, None))
qubo_from_ov, matrix = best(lambda: Q.from_ov(model).matrix)

B = _ov.PyBqmTranslator
n = len(data["linear"])
names = [f"v{i}" for i in range(n)]
args = (names, _ov.PyVtype.Binary, 0.5, data["linear"], np.arange(n, dtype=np.uint64), data["quads"], data["rows"],
        data["cols"], None)
bqm_to_ov, bqm_model = best(lambda: B.to_ov(*args))
bqm_from_ov, out = best(lambda: B.from_ov(bqm_model))
# from_ov answers Python lists: making the same lists from NumPy arrays is its floor
lists_floor, _ = best(lambda: [data[k].tolist() for k in ("linear", "quads", "rows", "cols")])

offset, linear, quads, first, second, _, used = out
# the sample columns follow the names' positions
order = np.array([int(name[1:]) for name in used], dtype=np.int64)
samples = data["sparse_samples"][:, order]
report(qubo_to_ov=qubo_to_ov, qubo_from_ov=qubo_from_ov, bqm_to_ov=bqm_to_ov, bqm_from_ov=bqm_from_ov,
       lists_floor=lists_floor, dense=dense_energies(matrix, 0.0, data["dense_samples"]),
       sparse=sparse_energies(np.array(linear), np.array(first), np.array(second), np.array(quads), offset,
                              samples))
