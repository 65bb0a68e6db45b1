"""W3, dimod's side: evaluation with flags, violations of single samples,
and the file form of the CQM."""

import sys
from pathlib import Path

import dimod

from common import best, dimod_model, load, report, samples_array

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]
labels = [f"x{i}" for i in range(n)]

cqm = dimod_model(data, labels)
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
