"""W3, our side: builds the model (written as a blob for the core's
evaluation lines) and times the encoding and decoding of the large model."""

import sys
from pathlib import Path

import _ov

from common import best, load, report

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]

model = _ov.PyModel("w3", _ov.PySense.Min, _ov.PyEnvironment())
x = model.add_variables("x", n, delimiter="")
model.objective = _ov.quicksum([c * v for c, v in zip(data["lin"], x)]) + _ov.quicksum(
    [v * x[i] * x[j] for i, j, v in zip(data["qi"], data["qj"], data["qv"])])
for k, (idx, coef, rhs) in enumerate(zip(data["cidx"], data["ccoef"], data["crhs"])):
    model.add_constraint(_ov.quicksum([c * x[i] for i, c in zip(idx, coef)]) <= rhs, f"c{k}")
(path / "model.bin").write_bytes(model.encode(False))

big = _ov.PyModel("big", _ov.PySense.Min, _ov.PyEnvironment())
v = big.add_variables("v", shape["big_variables"])
big.objective = _ov.quicksum(list(v))
big.add_constraints([_ov.quicksum([float(c) * v[i] for i, c in zip(idx, coef)]) <= 4.0
                     for idx, coef in zip(data["big_idx"], data["big_coef"])], "r")
figures = {}
for label, args in (("zstd3", (True, 3)), ("plain", (False,))):
    blob = big.encode(*args)
    figures[f"encode_{label}"] = best(lambda: big.encode(*args))
    figures[f"decode_{label}"] = best(lambda: _ov.PyModel.decode(blob))
    figures[f"bytes_{label}"] = len(blob)
    assert _ov.PyModel.decode(blob).equal_contents(big)
report(**figures)
