"""W6, dimod's side: the large W3 model as a ConstrainedQuadraticModel file
(compressed and not) and the W3 samples as a SampleSet in its serializable
form with packed samples, as JSON bytes (dimod has no compressed form of it)."""

import json
import sys
from pathlib import Path

import dimod

from common import best, dimod_big_model, load, report, samples_array

path = Path(sys.argv[1])
data, shape = load(path)
big = dimod_big_model(data, shape)
figures = {}
for label, compress in (("zstd", True), ("plain", False)):
    blob = big.to_file(compress=compress).read()
    figures[f"model_encode_{label}"] = best(lambda: big.to_file(compress=compress).read())
    figures[f"model_decode_{label}"] = best(lambda: dimod.ConstrainedQuadraticModel.from_file(blob))
    figures[f"model_bytes_{label}"] = len(blob)

X = samples_array(path, shape)
sampleset = dimod.SampleSet.from_samples((X, [f"x{i}" for i in range(shape["variables"])]), "BINARY", 0)


def encode():
    return json.dumps(sampleset.to_serializable(pack_samples=True)).encode()


blob = encode()
figures["solution_encode_plain"] = best(encode)
figures["solution_decode_plain"] = best(lambda: dimod.SampleSet.from_serializable(json.loads(blob)))
figures["solution_bytes_plain"] = len(blob)
report(**figures)
