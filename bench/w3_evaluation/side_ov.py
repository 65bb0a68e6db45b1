"""W3, our side: builds the model (written as a blob for the core's
evaluation lines) and times its evaluation from Python: the samples with the
model through PySolution.from_arrays, which yields objective values,
constraint flags and feasibility."""

import sys
from pathlib import Path

import _ov

from common import best, load, our_model, report, samples_array

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]

model, x = our_model(data, n, "w3")
(path / "model.bin").write_bytes(model.encode(False))
X = samples_array(path, shape).astype(float)
variables = list(x)
evaluate = best(lambda: _ov.PySolution.from_arrays(X, variables, None, model, None, None, None, None, None))
report(evaluate=evaluate)
