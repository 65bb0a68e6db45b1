"""dimod's side: the same dense QUBO through BinaryQuadraticModel(Q,
"BINARY"), from_qubo of the dict and to_qubo; the same BQM through
from_numpy_vectors and to_numpy_vectors, with the same variable names."""

import sys
from pathlib import Path

import dimod
import numpy as np

from common import best, dense_energies, load, report, sparse_energies

data = load(Path(sys.argv[1]))
q = data["q"]
n = q.shape[0]
from_dense, bqm = best(lambda: dimod.BinaryQuadraticModel(q, "BINARY"))
as_dict = {(i, j): v for (i, j), v in np.ndenumerate(q)}
from_qubo, bqm2 = best(lambda: dimod.BinaryQuadraticModel.from_qubo(as_dict))
to_qubo, (qdict, qoffset) = best(lambda: bqm.to_qubo())
matrix = np.zeros((n, n))
for (i, j), v in qdict.items():
    matrix[i, j] = v

m = len(data["linear"])
names = [f"v{i}" for i in range(m)]
from_vectors, big = best(lambda: dimod.BinaryQuadraticModel.from_numpy_vectors(
    data["linear"], (data["rows"], data["cols"], data["quads"]), 0.5, "BINARY", variable_order=names))
to_vectors, out = best(lambda: big.to_numpy_vectors(variable_order=names))
linear, (rows, cols, quads), offset = out
report(qubo_dense=from_dense, qubo_from_qubo=from_qubo, qubo_to_qubo=to_qubo, bqm_from_vectors=from_vectors,
       bqm_to_vectors=to_vectors, dense=dense_energies(matrix, qoffset, data["dense_samples"]),
       dense_dict=float(bqm2.energy(dict(enumerate(data["dense_samples"][0])))),
       sparse=sparse_energies(linear, rows, cols, quads, offset, data["sparse_samples"]))
