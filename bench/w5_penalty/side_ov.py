"""W5, our side: the constrained model to an unconstrained binary one through
PyPassManager([PyToUnconstrainedBinaryPipeline(5.0)]).run, then the samples of
the transformed model mapped back through the output's record."""

import sys
from pathlib import Path

import numpy as np

import _ov
from common import best, encoder, load, names, probes, report

if not hasattr(_ov, "PyPassManager") or not hasattr(_ov, "PyToUnconstrainedBinaryPipeline"):
    report(missing="PyPassManager")
    sys.exit(0)

data = load(Path(sys.argv[1]))
n = data["n"]
model = _ov.PyModel("w5", _ov.PySense.Min, _ov.PyEnvironment())
x = [[model.add_variable(f"x{i}_{j}", _ov.PyVtype.Binary) for j in range(n)] for i in range(n)]
y = [model.add_variable(f"y{k}", _ov.PyVtype.Integer, 0.0, 15.0) for k in range(data["integers"])]
model.objective = _ov.quicksum([c * v for row, cs in zip(x, data["cost"]) for c, v in zip(cs, row)]) + \
    _ov.quicksum([w * v for w, v in zip(data["weight"], y)])
for i in range(n):
    model.add_constraint(_ov.quicksum(x[i]) == 1, f"row{i}")
for j in range(n):
    model.add_constraint(_ov.quicksum([x[i][j] for i in range(n)]) == 1, f"col{j}")
for g, (coef, rhs) in enumerate(zip(data["coef"], data["rhs"])):
    model.add_constraint(_ov.quicksum([float(c) * y[4 * g + k] for k, c in enumerate(coef)]) == float(rhs),
                         f"grp{g}")

manager = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(5.0)])
forward, out = best(lambda: manager.run(model))
transformed, record = out.model, out.record
binaries = transformed.variables()
order = names(data)


def solution(samples):
    return _ov.PySolution.from_arrays(samples, binaries, transformed.environment, None, None, None, None, None, None)


def values(back):
    """The mapped-back samples as an array in the points' column order."""
    column = {name: k for k, name in enumerate(back.variable_names)}
    return np.array(back.samples.tolist(), dtype=float)[:, [column[name] for name in order]]


encode = encoder(values(record.backward(solution(probes(len(binaries))))))
points = data["points"]
backward, back = best(lambda s: record.backward(s), setup=lambda: solution(encode(points)))
mapped = values(back)
original = list(model.variables())
by_name = {v.name: v for v in original}
evaluated = _ov.PySolution.from_arrays(mapped, [by_name[name] for name in order], None, model, None, None, None,
                                       None, None)
report(forward=forward, backward=backward, binaries=len(binaries),
       same_points=int((mapped == points).all(axis=1).sum()),
       objective=list(evaluated.obj_values), feasible=[r.feasible for r in evaluated.results])
