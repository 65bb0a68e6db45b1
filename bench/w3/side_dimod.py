"""W3, dimod's side: evaluation with flags, violations of single samples,
and the file form of the CQM."""

import sys
from pathlib import Path

import dimod

from common import best, load, report, samples_array

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]
labels = [f"x{i}" for i in range(n)]

cqm = dimod.ConstrainedQuadraticModel()
objective = dimod.BinaryQuadraticModel(dict(zip(labels, data["lin"])),
                                       {(labels[i], labels[j]): v for i, j, v in zip(data["qi"], data["qj"],
                                                                                     data["qv"])},
                                       0.0, "BINARY")
cqm.set_objective(objective)
for k, (idx, coef, rhs) in enumerate(zip(data["cidx"], data["ccoef"], data["crhs"])):
    cqm.add_constraint_from_iterable([(labels[i], c) for i, c in zip(idx, coef)], "<=", rhs, label=f"c{k}")
X = samples_array(path, shape)

evaluate = best(lambda: dimod.SampleSet.from_samples_cqm((X, labels), cqm))
rows = [dict(zip(labels, X[r].tolist())) for r in range(1000)]
violated = best(lambda: [cqm.violations(s) for s in rows])


def big_cqm():
    bn = shape["big_variables"]
    names = [f"v{i}" for i in range(bn)]
    big = dimod.ConstrainedQuadraticModel()
    big.add_variables("BINARY", names)
    big.set_objective([(v, 1.0) for v in names])
    for k, (idx, coef) in enumerate(zip(data["big_idx"], data["big_coef"])):
        big.add_constraint_from_iterable([(names[i], float(c)) for i, c in zip(idx, coef)], "<=", 4.0,
                                         label=f"r{k}")
    return big


big = big_cqm()
blob = big.to_file().read()
encode = best(lambda: big.to_file().read())
decode = best(lambda: dimod.ConstrainedQuadraticModel.from_file(blob))
report(evaluate=evaluate, violated=violated, encode=encode, decode=decode, bytes=len(blob))
