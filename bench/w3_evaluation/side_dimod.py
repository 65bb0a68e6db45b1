"""W3, dimod's side: evaluation with flags and violations of single
samples."""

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
report(evaluate=evaluate, violated=violated)
