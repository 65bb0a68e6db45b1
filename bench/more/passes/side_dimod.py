"""dimod's side: BinaryQuadraticModel.change_vartype to BINARY on a copy, and
SampleSet.change_vartype of 10^3 binary samples to SPIN."""

import sys
from pathlib import Path

from common import best, load, report

import dimod

data = load(Path(sys.argv[1]))
bqm = dimod.BinaryQuadraticModel.from_numpy_vectors(data["lin"], (data["qi"], data["qj"], data["qv"]), 0.0,
                                                    "SPIN")
figures = {"forward": best(lambda: bqm.change_vartype("BINARY", inplace=False))}
X = data["X"].astype(float)
sampleset = dimod.SampleSet.from_samples((X, list(bqm.variables)), "BINARY", 0)
figures["backward"] = best(lambda: sampleset.change_vartype("SPIN", inplace=False))
report(**figures)
