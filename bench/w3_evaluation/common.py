"""The W3 workload, written once per run into a directory that every side
reads, so that all sides evaluate the same model on the same samples."""

import json
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from peers import best as best_of, distinct_pairs  # noqa: E402

MARK = "W3RESULT "


def make_workload(path, samples=10_000, variables=1000, quadratic=50_000, constraints=10, terms=200,
                  big_variables=100_000, big_rows=100_000, seed=3):
    rng = np.random.default_rng(seed)
    qi, qj = distinct_pairs(rng, variables, quadratic)
    cidx = np.stack([rng.choice(variables, terms, replace=False) for _ in range(constraints)])
    ccoef = rng.integers(1, 10, (constraints, terms)).astype(float)
    np.savez(path / "w3.npz", lin=rng.normal(size=variables), qi=qi, qj=qj, qv=rng.normal(size=quadratic),
             cidx=cidx, ccoef=ccoef, crhs=ccoef.sum(1) / 2,
             big_idx=rng.integers(0, big_variables, (big_rows, 3)), big_coef=rng.integers(1, 5, (big_rows, 3)))
    (rng.random((samples, variables)) < 0.5).astype(np.uint8).tofile(path / "samples.bin")
    (path / "shape.json").write_text(json.dumps({"samples": samples, "variables": variables,
                                                 "big_variables": big_variables}))


def load(path):
    return np.load(path / "w3.npz"), json.loads((path / "shape.json").read_text())


def samples_array(path, shape):
    return np.fromfile(path / "samples.bin", dtype=np.uint8).reshape(shape["samples"], shape["variables"])


def our_model(data, n, name):
    """The workload's model in our module: binaries x0.. with the quadratic
    objective and the constraints c0..; returns it and its variables."""
    import _ov

    model = _ov.PyModel(name, _ov.PySense.Min, _ov.PyEnvironment())
    x = model.add_variables("x", n, delimiter="")
    model.objective = _ov.quicksum([c * v for c, v in zip(data["lin"], x)]) + _ov.quicksum(
        [v * x[i] * x[j] for i, j, v in zip(data["qi"], data["qj"], data["qv"])])
    for k, (idx, coef, rhs) in enumerate(zip(data["cidx"], data["ccoef"], data["crhs"])):
        model.add_constraint(_ov.quicksum([c * x[i] for i, c in zip(idx, coef)]) <= rhs, f"c{k}")
    return model, x


def dimod_model(data, labels):
    """The same model as dimod's ConstrainedQuadraticModel over labels."""
    import dimod

    cqm = dimod.ConstrainedQuadraticModel()
    cqm.set_objective(dimod.BinaryQuadraticModel(
        dict(zip(labels, data["lin"])),
        {(labels[i], labels[j]): v for i, j, v in zip(data["qi"], data["qj"], data["qv"])}, 0.0, "BINARY"))
    for k, (idx, coef, rhs) in enumerate(zip(data["cidx"], data["ccoef"], data["crhs"])):
        cqm.add_constraint_from_iterable([(labels[i], c) for i, c in zip(idx, coef)], "<=", rhs, label=f"c{k}")
    return cqm


def our_big_model(data, shape):
    """The large model of the blob lines: binaries v0.. under the sum
    objective and one three-term row r0.. per big_idx row."""
    import _ov

    big = _ov.PyModel("big", _ov.PySense.Min, _ov.PyEnvironment())
    v = big.add_variables("v", shape["big_variables"])
    big.objective = _ov.quicksum(list(v))
    big.add_constraints([_ov.quicksum([float(c) * v[i] for i, c in zip(idx, coef)]) <= 4.0
                         for idx, coef in zip(data["big_idx"], data["big_coef"])], "r")
    return big


def dimod_big_model(data, shape):
    """The same large model as dimod's ConstrainedQuadraticModel."""
    import dimod

    names = [f"v{i}" for i in range(shape["big_variables"])]
    big = dimod.ConstrainedQuadraticModel()
    big.add_variables("BINARY", names)
    big.set_objective([(v, 1.0) for v in names])
    for k, (idx, coef) in enumerate(zip(data["big_idx"], data["big_coef"])):
        big.add_constraint_from_iterable([(names[i], float(c)) for i, c in zip(idx, coef)], "<=", 4.0,
                                         label=f"r{k}")
    return big


def report(**figures):
    print(MARK + json.dumps(figures), flush=True)


def best(f, **how):
    """best_of with this workload's default (budget=5.0)."""
    return best_of(f, **{"budget": 5.0, **how})
