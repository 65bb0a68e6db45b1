"""dimod's side: SampleSet.from_samples (aggregated) and from_samples_cqm,
from_samples of dicts, and the serializable form with packed samples."""

import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "w3_evaluation"))
from common import best, dimod_model, load, report, samples_array  # noqa: E402

import dimod  # noqa: E402

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]
labels = [f"x{i}" for i in range(n)]
cqm = dimod_model(data, labels)

X = samples_array(path, shape).astype(float)
figures = {}
for layout, array in (("c", X), ("fortran", X.copy(order="F")), ("transposed", X.T.copy().T)):
    figures[f"arrays_{layout}"] = best(lambda: dimod.SampleSet.from_samples(
        (array, labels), "BINARY", 0, aggregate_samples=True))
figures["arrays_model"] = best(lambda: dimod.SampleSet.from_samples_cqm((X, labels), cqm))
dicts = [{f"x{j}": float(X[r, j]) for j in range(100)} for r in range(X.shape[0])]
figures["dicts"] = best(lambda: dimod.SampleSet.from_samples(dicts, "BINARY", 0))
sampleset = dimod.SampleSet.from_samples((X, labels), "BINARY", 0)


def encode():
    return json.dumps(sampleset.to_serializable(pack_samples=True)).encode()


# dimod has one form (no compression); both of our lines are set against it.
blob = encode()
encode_time = best(encode)
decode_time = best(lambda: dimod.SampleSet.from_serializable(json.loads(blob)))
for name in ("zstd", "plain"):
    figures[f"encode_{name}"] = encode_time
    figures[f"decode_{name}"] = decode_time
    figures[f"bytes_{name}"] = len(blob)
report(**figures)
