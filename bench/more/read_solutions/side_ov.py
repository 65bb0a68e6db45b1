"""Reading solutions, our side: the evaluated solution of the W3 model and samples, read
through the solution's Python interface. The solution is built and evaluated
by `PySolution.from_arrays` with the model; a module without that
constructor gets the same solution from the test-only extension, with the
objective values, constraint flags and feasibility computed by NumPy."""

import sys
from pathlib import Path

import numpy as np

import _ov
from common import best, load, our_model, report, samples_array

path = Path(sys.argv[1])
data, shape = load(path)
n = shape["variables"]
X = samples_array(path, shape).astype(float)


def from_arrays():
    model, x = our_model(data, n, "w4")
    return _ov.PySolution.from_arrays(X, list(x), None, model, None, None, None, None, None)


def from_parts():
    import _ov_testing

    obj = X @ data["lin"] + (X[:, data["qi"]] * X[:, data["qj"]]) @ data["qv"]
    flags = {f"c{k}": ((X[:, idx] @ coef) <= rhs + 1e-6).tolist()
             for k, (idx, coef, rhs) in enumerate(zip(data["cidx"], data["ccoef"], data["crhs"]))}
    feasible = np.all(np.array(list(flags.values())), axis=0).tolist()
    columns = [(f"x{i}", 0, X[:, i].tolist()) for i in range(n)]
    s = _ov_testing.solution_of(_ov.PySolution, columns, [1] * len(X), feasible, flags,
                                {f"x{i}": [True] * len(X) for i in range(n)})
    s.obj_values = obj
    return s


if hasattr(_ov.PySolution, "from_arrays"):
    built, s = "PySolution.from_arrays with the model", from_arrays()
else:
    built, s = "the test extension (NumPy evaluation)", from_parts()
Obj = _ov.PyValueSource.Obj


def iterate():
    for r in s.results:
        r.obj_value


report(
    built=built,
    aggregate=best(s.aggregate),
    filter_feasible=best(s.filter_feasible),
    filter=best(lambda: s.filter(lambda r: r.feasible)),
    best=best(s.best),
    expectation=best(lambda: s.expectation_value(Obj)),
    cvar=best(lambda: s.cvar(0.1, Obj)),
    iterate=best(iterate),
    tolist=best(lambda: s.samples.tolist()),
    str=best(lambda: str(s)),
)
