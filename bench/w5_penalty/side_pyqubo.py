"""W5, pyqubo's side: the same model written as a penalty Hamiltonian
(LogEncInteger integers, one Constraint per equality with multiplier 5.0),
compiled and turned into a BQM; the samples mapped back with decode_sample,
whose sub-Hamiltonian values carry the integers. pyqubo keeps no constrained
model, so objective and feasibility of what comes back are NumPy's."""

import sys
from pathlib import Path

import numpy as np
from pyqubo import Binary, Constraint, LogEncInteger, Placeholder

from common import best, encoder, load, names, reference, report

data = load(Path(sys.argv[1]))
n = data["n"]
x = [[Binary(f"x{i}_{j}") for j in range(n)] for i in range(n)]
y = [LogEncInteger(f"y{k}", (0, 15)) for k in range(data["integers"])]
objective = sum(float(c) * v for row, cs in zip(x, data["cost"]) for c, v in zip(cs, row)) + \
    sum(float(w) * v for w, v in zip(data["weight"], y))
penalties = [Constraint((sum(x[i]) - 1) ** 2, f"row{i}") for i in range(n)]
penalties += [Constraint((sum(x[i][j] for i in range(n)) - 1) ** 2, f"col{j}") for j in range(n)]
penalties += [Constraint((sum(int(c) * y[4 * g + k] for k, c in enumerate(coef)) - int(rhs)) ** 2, f"grp{g}")
              for g, (coef, rhs) in enumerate(zip(data["coef"], data["rhs"]))]
hamiltonian = objective + Placeholder("lam") * sum(penalties)
feed = {"lam": 5.0}


def forward():
    compiled = hamiltonian.compile()
    return compiled, compiled.to_bqm(feed_dict=feed)


forward_time, (compiled, bqm) = best(forward)
labels = list(bqm.variables)
order = names(data)


def samples(array):
    return [dict(zip(labels, map(int, row))) for row in array.tolist()]


def values(back):
    return np.array([[d.sample[name] if name.startswith("x") else d.subh[name] for name in order] for d in back],
                    dtype=float)


def decode(batch):
    return [compiled.decode_sample(s, vartype="BINARY", feed_dict=feed) for s in batch]


def probed():
    """What decode_sample would give for probes(len(labels)), from the labels:
    bit b of an integer, y{k}[b], weighs 2**b in pyqubo's log encoding. Mapping
    the probes back through pyqubo would take minutes; the points mapped back
    below check this reading."""
    column = {name: k for k, name in enumerate(order)}
    out = np.zeros((len(labels) + 1, len(order)))
    for b, label in enumerate(labels):
        name, _, bit = label.partition("[")
        out[b + 1, column[name]] = 2 ** int(bit[:-1]) if bit else 1
    return out


encode = encoder(probed())
# Each decode_sample takes tens of milliseconds: one run over a tenth of the
# samples, as many random as feasible ones, its time scaled to all of them.
count = len(data["points"])
rows = np.r_[0:count // 20, count // 2:count // 2 + count // 20]
points = data["points"][rows]
backward, back = best(decode, repeat=1, setup=lambda: samples(encode(points)))
mapped = values(back)
obj, feasible = reference({**data, "points": mapped})
report(forward=forward_time, backward=backward * count / len(rows), backward_note=f"{len(rows)} samples timed, scaled",
       binaries=len(labels), rows=rows.tolist(), same_points=int((mapped == points).all(axis=1).sum()),
       objective=obj.tolist(), feasible=feasible.tolist())
