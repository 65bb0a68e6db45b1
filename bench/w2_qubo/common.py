"""The workload, written once per run into a directory that every side reads,
and what the sides share: timing, the energies that cross-check their
values, and the report line."""

import json
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from peers import timed as best  # noqa: E402

MARK = "QUBORESULT "


def make_workload(path, dense=2000, variables=10_000, terms=1_000_000, samples=8, seed=11):
    rng = np.random.default_rng(seed)
    q = rng.normal(size=(dense, dense))
    # distinct pairs i < j, so that both sides hold exactly `terms` quadratic terms
    i, j = rng.integers(0, variables, (2, int(terms * 1.1)))
    i, j = np.minimum(i, j)[i != j], np.maximum(i, j)[i != j]
    codes = np.unique(i * variables + j)
    rows, cols = codes // variables, codes % variables
    pick = rng.permutation(len(rows))[:terms]
    assert len(pick) == terms
    np.savez(path / "qubo.npz", q=q, linear=rng.normal(size=variables), rows=rows[pick].astype(np.uint64),
             cols=cols[pick].astype(np.uint64), quads=rng.normal(size=terms),
             dense_samples=(rng.random((samples, dense)) < 0.5).astype(np.float64),
             sparse_samples=(rng.random((samples, variables)) < 0.5).astype(np.float64))


def load(path):
    return np.load(path / "qubo.npz")


def dense_energies(matrix, offset, samples):
    """x^T M x + offset per sample row, for a symmetric matrix with halved pairs
    or any matrix whose pair sums are the coefficients."""
    return (np.einsum("si,ij,sj->s", samples, matrix, samples) + offset).tolist()


def sparse_energies(linear, rows, cols, quads, offset, samples):
    return (samples @ linear + (samples[:, rows] * samples[:, cols]) @ quads + offset).tolist()


def report(**figures):
    print(MARK + json.dumps(figures), flush=True)
