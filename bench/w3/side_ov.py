"""W3, our side: builds the model (written as a blob for the core's
evaluation lines) and times the encoding and decoding of the large model."""

import sys
from pathlib import Path

import _ov

from common import best, load, our_model, report

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]

model, _ = our_model(data, n, "w3")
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
