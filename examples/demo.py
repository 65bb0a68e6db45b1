"""A first look at the _ov module: a small model, its LP text, random solutions, bytes."""

import _ov
from _ov import PyLpTranslator, PyModel, PySense, PySolution, PyVtype, quicksum

model = PyModel("knapsack", PySense.Max, None)
x = [model.add_variable(f"x{i}", PyVtype.Binary) for i in range(4)]
n = model.add_variable("n", PyVtype.Integer, upper=3)
model.objective = quicksum([c * v for c, v in zip([3, 4, 5, 6], x)]) + n
model.add_constraint(quicksum(x) + n <= 4, "capacity")
print(model.get_specs())

text = PyLpTranslator.from_ov(model)       # the model as an LP file's text
assert PyLpTranslator.to_ov(text).equal_contents(model)

sol = PySolution.from_random(8, 42, None, model, None, None)  # seeded, evaluated on the model
best = sol.best()[0]                        # the best sample by objective value
print(best.obj_value, best.feasible)
print(PyModel.decode(model.encode()).equal_contents(model))

print(text)
print(f"_ov {_ov.__version__}: {len(model.encode())} bytes of model, {len(sol.encode())} bytes of solution")
