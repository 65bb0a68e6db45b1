"""Our side: solutions from arrays and dicts, evaluated or not, and blobs."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "w3_evaluation"))
from common import best, load, our_model, report, samples_array  # noqa: E402

from _ov import PySolution  # noqa: E402

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]
model, _ = our_model(data, n, "w3")
env = model.environment

X = samples_array(path, shape).astype(float)
figures = {}
for layout, array in (("c", X), ("fortran", X.copy(order="F")), ("transposed", X.T.copy().T)):
    figures[f"arrays_{layout}"] = best(lambda: PySolution.from_arrays(array, None, env, None, None, None, None, None,
                                                                     None))
figures["arrays_model"] = best(lambda: PySolution.from_arrays(X, None, None, model, None, None, None, None, None))
dicts = [{f"x{j}": float(X[r, j]) for j in range(100)} for r in range(X.shape[0])]
figures["dicts"] = best(lambda: PySolution.from_dicts(dicts, env, None, None, None, None, None, None))
solution = PySolution.from_arrays(X, None, env, None, None, None, None, None, None)
for name, compress in (("zstd", True), ("plain", False)):
    blob = solution.encode(compress)
    figures[f"encode_{name}"] = best(lambda: solution.encode(compress))
    figures[f"decode_{name}"] = best(lambda: PySolution.decode(blob))
    figures[f"bytes_{name}"] = len(blob)
report(**figures)
