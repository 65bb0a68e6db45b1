"""The W5 workload, written once per run into a directory every side reads,
and what the sides share.

The model: a 30 x 30 assignment (binaries x{i}_{j}, equalities row{i} and
col{j}) plus 200 integers y{k} in [0, 15] under 50 equalities grp{g}, each
over the four integers y{4g}..y{4g+3}, minimising a linear objective.

The samples are points of the original model: the first half uniformly
random (assignment bits and integers), the second half feasible (a random
permutation and, per group, a random solution of its equality). Each side
learns how its transformed model encodes the original variables by mapping
back the zero sample and every unit sample, writes the points as samples of
its transformed model (uniformly random points give uniformly random
binaries of a 4-bit encoding), and times only the transformation and the
mapping back of those samples. The runner compares what each side maps back
with the points and with a NumPy evaluation of them.
"""

import json
from itertools import product
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from peers import timed as best  # noqa: E402

MARK = "W5RESULT "
UPPER = 15
GROUP = 4


def make_workload(path, n=30, integers=200, samples=1000, seed=29):
    rng = np.random.default_rng(seed)
    groups = integers // GROUP
    cost = rng.uniform(1.0, 10.0, (n, n)).round(3)
    weight = rng.uniform(-1.0, 1.0, integers).round(3)
    coef = rng.choice([-5, -4, -3, -2, -1, 1, 2, 3, 4, 5], (groups, GROUP))
    planted = rng.integers(0, UPPER + 1, (groups, GROUP))
    rhs = (coef * planted).sum(axis=1)
    grid = np.array(list(product(range(UPPER + 1), repeat=GROUP)))
    pools = [grid[grid @ coef[g] == rhs[g]] for g in range(groups)]

    half = samples // 2
    x = np.zeros((samples, n, n))
    x[:half] = rng.integers(0, 2, (half, n, n))
    for s in range(half, samples):
        x[s, np.arange(n), rng.permutation(n)] = 1
    y = np.zeros((samples, integers))
    y[:half] = rng.integers(0, UPPER + 1, (half, integers))
    for g, pool in enumerate(pools):
        y[half:, GROUP * g:GROUP * (g + 1)] = pool[rng.integers(0, len(pool), samples - half)]
    np.savez(path / "w5.npz", cost=cost, weight=weight, coef=coef, rhs=rhs,
             points=np.hstack([x.reshape(samples, n * n), y]))


def load(path):
    data = dict(np.load(path / "w5.npz"))
    data["n"] = data["cost"].shape[0]
    data["integers"] = len(data["weight"])
    return data


def names(data):
    """The original variables in the column order of the points."""
    n = data["n"]
    return [f"x{i}_{j}" for i in range(n) for j in range(n)] + [f"y{k}" for k in range(data["integers"])]


def reference(data):
    """Objective and feasibility of every point, by NumPy."""
    n, points = data["n"], data["points"]
    x, y = points[:, :n * n].reshape(-1, n, n), points[:, n * n:]
    objective = (x * data["cost"]).sum(axis=(1, 2)) + y @ data["weight"]
    groups = y.reshape(len(y), -1, GROUP)
    feasible = ((x.sum(axis=2) == 1).all(axis=1) & (x.sum(axis=1) == 1).all(axis=1)
                & ((groups * data["coef"]).sum(axis=2) == data["rhs"]).all(axis=1))
    return objective, feasible


def probes(count):
    """The zero sample and every unit sample of count binaries."""
    return np.vstack([np.zeros((1, count)), np.eye(count)])


def encoder(probed):
    """From the original values mapped back from probes(count) (one row per
    probe, one column per original variable), a function writing points as
    binary samples. Each binary moves one original variable by its weight;
    a value is written greedily from the largest weight down, which is exact
    for binary expansions (the last weight may be cut short)."""
    base = probed[0]
    moves = probed[1:] - base
    owners = {}
    for b, row in enumerate(moves):
        touched = np.flatnonzero(row)
        if len(touched) > 1:
            raise ValueError(f"binary {b} moves {len(touched)} original variables")
        if len(touched) == 1:
            owners.setdefault(int(touched[0]), []).append((row[touched[0]], b))
    for bits in owners.values():
        bits.sort(reverse=True)

    def encode(points):
        out = np.zeros((len(points), moves.shape[0]))
        rest = points - base
        for v, bits in owners.items():
            for w, b in bits:
                take = rest[:, v] >= w - 1e-9
                out[take, b] = 1.0
                rest[take, v] -= w
        return out
    return encode


def report(**figures):
    print(MARK + json.dumps(figures), flush=True)
