"""Solutions for the tests of solution access, made from plain parts by the
test-only extension (columns as (name, kind, values); kinds 0 Binary, 1 Spin,
2 Integer, 3 Real); results and timing through the public setters."""

import numpy as np

import _ov_testing
from _ov import PySolution

BIN, SPIN, INT, REAL = range(4)


def solution(columns, counts, obj=None, raw=None, feasible=None, constraints=None, bounds=None, sense=None):
    s = _ov_testing.solution_of(PySolution, columns, counts, feasible, constraints, bounds)
    if obj is not None:
        s.obj_values = np.array(obj, dtype=float)
    if raw is not None:
        s.raw_energies = np.array(raw, dtype=float)
    if sense is not None:
        s.sense = sense
    return s


def mixed(**results):
    """Three samples of x (Binary), s (Spin), k (Integer), r (Real)."""
    return solution([("x", BIN, [1, 1, 0]), ("s", SPIN, [-1, 1, 1]), ("k", INT, [3, 3, -2]),
                     ("r", REAL, [2.5, 2.5, 2.0])], [2, 3, 4], **results)
