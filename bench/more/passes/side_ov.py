"""Our side: PyBinarySpinPass forward to binaries and backward of 10^3
samples; a plan of 100 no-op Python transformations run through
PyPassManager, and the floor of one step (two model copies and the
Python calls the step makes)."""

import sys
from pathlib import Path

from common import best, load, report

import _ov
from noop import Noop

data = load(Path(sys.argv[1]))
n = len(data["lin"])
model = _ov.PyModel("spin", _ov.PySense.Min, _ov.PyEnvironment())
s = model.add_variables("s", n, vtype=_ov.PyVtype.Spin, delimiter="")
model.objective = _ov.quicksum([c * v for c, v in zip(data["lin"], s)]) + _ov.quicksum(
    [v * s[i] * s[j] for i, j, v in zip(data["qi"], data["qj"], data["qv"])])

to_binary = _ov.PyBinarySpinPass(_ov.PyVtype.Binary)
ctx = _ov.PyPassContext()
# The pass adds the binaries to the model's environment, so each run gets a
# copy with an environment of its own.
figures = {"forward": best(lambda m: to_binary.forward(m, ctx), setup=model.deep_clone)}

out, artifact = to_binary.forward(model.deep_clone(), ctx)
X = data["X"].astype(float)
solution = _ov.PySolution.from_arrays(X, out.variables(), out.environment, None, None, None, None, None, None)
figures["backward"] = best(lambda: _ov.PyBinarySpinPass.backward(artifact, solution))

STEPS = 100
plan = [Noop() for _ in range(STEPS)]
plan_model = model
plan_ctx = _ov.PyPassContext()
manager = _ov.PyPassManager(plan)
figures["plan_step"] = best(lambda: manager.run(plan_model), repeat=3) / STEPS


def floor_step(p=plan[0]):
    # What a step cannot avoid: the model copied in and out, and the calls
    # into the Python pass and its artifact.
    plan_model.deep_clone()
    plan_model.deep_clone()
    p.name(), p.requires(), p.invalidates()
    _, art = p._forward(plan_model, plan_ctx)
    art.serialize()


figures["floor_step"] = best(lambda: [floor_step() for _ in range(STEPS)], repeat=3) / STEPS
report(**figures)
