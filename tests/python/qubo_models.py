"""Models that the QUBO and BQM extractions refuse, shared by their tests."""

from _ov import PyModel, PySense, PyVtype


def refused(kind, m):
    """Gives model `m` the flaw `kind`."""
    x, y, z = (m.add_variable(n, PyVtype.Binary) for n in "xyz")
    s, n = m.add_variable("s", PyVtype.Spin), m.add_variable("n", PyVtype.Integer)
    if kind == "cubic":
        m.objective = x * y * z
    elif kind == "constrained max":
        m.add_constraint(x + y <= 1, "c")
        m.set_sense(PySense.Max)
    elif kind == "max":
        m.set_sense(PySense.Max)
    elif kind == "mixed":
        m.objective = x + s
    elif kind == "integer":
        m.objective = n + 0
    elif kind == "inverted":
        m.objective = x + x.inv()


def drop_first_variable_elsewhere(model):
    """Variables x and y in the objective x * y, then x deleted through another
    model over the same environment."""
    x, y = model.add_variable("x", PyVtype.Binary), model.add_variable("y", PyVtype.Binary)
    model.objective = x * y
    sibling = PyModel(None, PySense.Min, model.environment)
    sibling.objective = x + 0
    sibling.substitute(x, y + 0)
