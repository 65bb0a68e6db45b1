"""The whole road on a small production plan: read it from an LP file (and
from MPS), check what it is made of, turn it into an unconstrained binary
minimisation, export that as a QUBO matrix and as BQM arrays, draw random
answers, map them back onto the plan, and keep the best feasible one. No
solver runs here: the best plan is the best of the random draws."""

import textwrap
import time
from contextlib import contextmanager
from pathlib import Path

import numpy as np

import _ov
from _ov import (PyBqmTranslator, PyLpTranslator, PyModel, PyModelSpecs, PyMpsTranslator, PyPassManager,
                 PyQuboTranslator, PySolution, PyToUnconstrainedBinaryPipeline, PyVtype)

HERE = Path(__file__).resolve().parent
SAMPLES, SEED, PENALTY = 20_000, 7, 10.0


@contextmanager
def step(what):
    """Prints what a step is about to do, then how long it took."""
    print(f"== {what}", flush=True)
    start = time.perf_counter()
    yield
    print(f"   done in {(time.perf_counter() - start) * 1e3:.1f} ms")


with step(f"_ov {_ov.__version__}: read examples/production.lp and examples/production.mps"):
    plan = PyLpTranslator.to_ov(str(HERE / "production.lp"))
    same = PyMpsTranslator.to_ov(str(HERE / "production.mps"))
    print(f"   the two files hold the same model: {plan.equal_contents(same)}")
print(str(same).rstrip())

with step("check its specifications"):
    specs = plan.get_specs()
    print(f"   {specs}")
    wanted = PyModelSpecs(None, [PyVtype.Binary, PyVtype.Spin, PyVtype.Integer], None, None, 1, None)
    print(f"   binary, spin and integer variables, linear constraints: {plan.satisfies(wanted)}")

with step(f"transform: constrained to unconstrained binary (penalty scaling {PENALTY})"):
    out = PyPassManager([PyToUnconstrainedBinaryPipeline(PENALTY)]).run(plan)
    qubo_model, record = out.model, out.record
    print(f"   {plan.num_variables} variables, {plan.num_constraints} constraints -> "
          f"{qubo_model.num_variables} binaries, {qubo_model.num_constraints} constraints, "
          f"sense {str(qubo_model.sense).split('.')[-1]}")
    (pipeline,) = record.entries
    steps = " -> ".join(str(e).split("(")[1][:-1] for e in pipeline.record.entries)
    print(textwrap.fill(f"recorded by {pipeline.name}: {steps}", 100,
                        initial_indent="   ", subsequent_indent="     ", break_on_hyphens=False))

with step("export as a QUBO matrix and as BQM arrays"):
    qubo = PyQuboTranslator.from_ov(qubo_model)
    n = len(qubo.variable_names)
    print(f"   QUBO: {n} x {n} matrix, {np.count_nonzero(qubo.matrix)} non-zero entries, "
          f"offset {qubo.offset:g}")
    print("     (one row per variable of the working environment: replaced ones stay empty)")
    offset, linear, quadratic, rows, cols, vtype, names = PyBqmTranslator.from_ov(qubo_model)
    print(f"   BQM: {len(names)} variables, {len(linear)} linear and {len(quadratic)} quadratic biases")

with step(f"draw {SAMPLES} random samples of the binary model (seed {SEED})"):
    # Drawn over its environment, not scored on it: the energy of a binary
    # sample counts its slack bits' penalties, which say nothing of the plan.
    drawn = PySolution.from_random(SAMPLES, SEED, qubo_model.environment, None, None, None)
    print(f"   {len(drawn.samples)} samples over the {len(drawn.variable_names)} variables of its environment")

with step("map them back through the record and evaluate them on the plan"):
    back = plan.evaluate(record.backward(drawn)).aggregate()
    print(f"   {len(back.samples)} distinct plans, feasibility ratio {back.feasibility_ratio():.3f}")

feasible = back.filter_feasible()
print(f"feasible plans among the {SAMPLES} draws, best first (obj: the profit; raw: no energy, the draws "
      "were not scored)")
print(feasible.print("column", 100, 20, 5, 12, "after").rstrip())
best = feasible.best()[0]
plan_values = ", ".join(f"{name}={value:g}" for name, value in zip(feasible.variable_names, best.sample))
print(f"best feasible plan of {SAMPLES} seeded random draws: {plan_values}; profit {best.obj_value:g}")

with step("encode and decode the plan and the solution"):
    for name, value, cls in (("plan", plan, PyModel), ("solution", back, PySolution)):
        plain, packed = value.encode(compress=False), value.encode()
        assert cls.decode(packed).encode(compress=False) == plain
        print(f"   {name}: {len(plain)} bytes plain, {len(packed)} bytes compressed; decoded alike")
