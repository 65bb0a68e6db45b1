"""Reading solutions, dimod's side: the evaluated SampleSet of the W3 model and samples."""

import sys
from pathlib import Path

import dimod
import numpy as np

from common import best, dimod_model, load, report, samples_array

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]
labels = [f"x{i}" for i in range(n)]

cqm = dimod_model(data, labels)
ss = dimod.SampleSet.from_samples_cqm((samples_array(path, shape), labels), cqm)


def iterate():
    for d in ss.data(fields=["energy"], sorted_by=None):
        d.energy


report(
    aggregate=best(ss.aggregate),
    filter=best(lambda: ss.filter(lambda d: d.is_feasible)),
    lowest=best(ss.lowest),
    mean=best(lambda: np.average(ss.record.energy, weights=ss.record.num_occurrences)),
    iterate=best(iterate),
    str=best(lambda: str(ss)),
)
