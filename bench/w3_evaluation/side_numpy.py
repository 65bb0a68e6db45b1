"""W3, the floor: objective and constraint rows of every sample as dense
products on one thread."""

import sys
from pathlib import Path

import numpy as np

from common import best, load, report, samples_array

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]
Q = np.zeros((n, n))
Q[data["qi"], data["qj"]] = data["qv"]
A = np.zeros((n, len(data["crhs"])))
for k, (idx, coef) in enumerate(zip(data["cidx"], data["ccoef"])):
    A[idx, k] = coef
X = samples_array(path, shape).astype(float)


def evaluate():
    energy = X @ data["lin"] + np.einsum("ij,ij->i", X @ Q, X)
    feasible = (X @ A <= data["crhs"] + 1e-6).all(axis=1)
    return energy, feasible


report(evaluate=best(evaluate))
