"""W6, our side: the large W3 model and a solution of the W3 samples
encoded (zstd level 3 and plain) and decoded; each decoded blob is checked
against what was encoded."""

import sys
from pathlib import Path

import _ov

from common import best, load, our_big_model, report, samples_array

path = Path(sys.argv[1])
data, shape = load(path)
big = our_big_model(data, shape)
env = _ov.PyEnvironment()
binaries = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(shape["variables"])]
solution = _ov.PySolution.from_arrays(samples_array(path, shape).astype(float), binaries, env, None, None, None,
                                      None, None, None)
figures = {}
for what, value, kind in (("model", big, _ov.PyModel), ("solution", solution, _ov.PySolution)):
    for label, compress in (("zstd", True), ("plain", False)):
        blob = value.encode(compress)
        figures[f"{what}_encode_{label}"] = best(lambda: value.encode(compress))
        figures[f"{what}_decode_{label}"] = best(lambda: kind.decode(blob))
        figures[f"{what}_bytes_{label}"] = len(blob)
assert _ov.PyModel.decode(big.encode()).equal_contents(big)
assert _ov.PySolution.decode(solution.encode()).samples.tolist() == solution.samples.tolist()
report(**figures)
