"""W5, dimod's side: cqm_to_bqm of the same model (its default Lagrange
multiplier), then the same points, written as samples of the BQM, mapped back
through the inverter it returns."""

import sys
from pathlib import Path

import dimod
import numpy as np

from common import best, encoder, load, names, probes, report

data = load(Path(sys.argv[1]))
n = data["n"]
cqm = dimod.ConstrainedQuadraticModel()
x = [[dimod.Binary(f"x{i}_{j}") for j in range(n)] for i in range(n)]
y = [dimod.Integer(f"y{k}", upper_bound=15) for k in range(data["integers"])]
cqm.set_objective(dimod.quicksum(c * v for row, cs in zip(x, data["cost"]) for c, v in zip(cs, row))
                  + dimod.quicksum(w * v for w, v in zip(data["weight"], y)))
for i in range(n):
    cqm.add_constraint(dimod.quicksum(x[i]) == 1, label=f"row{i}")
for j in range(n):
    cqm.add_constraint(dimod.quicksum(x[i][j] for i in range(n)) == 1, label=f"col{j}")
for g, (coef, rhs) in enumerate(zip(data["coef"], data["rhs"])):
    cqm.add_constraint(dimod.quicksum(int(c) * y[4 * g + k] for k, c in enumerate(coef)) == int(rhs),
                       label=f"grp{g}")

forward, (bqm, invert) = best(lambda: dimod.cqm_to_bqm(cqm))
labels = list(bqm.variables)
order = names(data)


def samples(array):
    return [dict(zip(labels, row)) for row in array.tolist()]


def values(back):
    return np.array([[s[name] for name in order] for s in back], dtype=float)


encode = encoder(values([invert(s) for s in samples(probes(len(labels)))]))
points = data["points"]
backward, back = best(lambda s: [invert(sample) for sample in s], setup=lambda: samples(encode(points)))
mapped = values(back)
evaluated = dimod.SampleSet.from_samples_cqm((mapped, order), cqm)
report(forward=forward, backward=backward, binaries=len(labels), same_points=int((mapped == points).all(axis=1).sum()),
       objective=evaluated.record.energy.tolist(), feasible=evaluated.record.is_feasible.tolist())
