"""The workload both sides read: a spin model of 10^4 variables and 10^5
distinct quadratic terms with linear biases, and 10^3 binary samples of its
variables; plus the timing and reporting helpers of a side."""

import json
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[2]))
from peers import best as best_of, distinct_pairs  # noqa: E402

MARK = "TRANSFORMRESULT "


def make_workload(path, variables=10_000, quadratic=100_000, samples=1_000, seed=5):
    rng = np.random.default_rng(seed)
    qi, qj = distinct_pairs(rng, variables, quadratic)
    X = rng.integers(0, 2, size=(samples, variables)).astype(np.int8)
    np.savez(path / "transform.npz", lin=rng.normal(size=variables), qi=qi, qj=qj, qv=rng.normal(size=quadratic),
             X=X)


def load(path):
    return np.load(path / "transform.npz")


def report(**figures):
    print(MARK + json.dumps(figures), flush=True)


def best(f, **how):
    """best_of with this workload's default (repeat=5)."""
    return best_of(f, **{"repeat": 5, **how})
