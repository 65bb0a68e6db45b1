"""Module-level passes written in Python, importable by name in any process."""
import itertools

import _ov_testing

ov = _ov_testing.make_ov_module()


def small_model():
    """Minimise x y + x over two binary variables."""
    m = ov.PyModel("m", ov.PySense.Min, None)
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = x * y + x
    return m


def domain(variable, module=ov):
    vtype = module.PyVtype
    if variable.vtype == vtype.Spin:
        return (-1, 1)
    if variable.vtype == vtype.Integer:
        return range(int(variable.bounds.lower), int(variable.bounds.upper) + 1)
    return (0, 1)


def best_solution(model, module=ov, feasible_only=True):
    """The best sample over every assignment of the model's variables, as a one-sample solution of `module`
    (the module the model comes from); among feasible samples only unless told otherwise."""
    variables = model.variables()
    names = [v.name for v in variables]
    samples = [dict(zip(names, values)) for values in itertools.product(*(domain(v, module) for v in variables))]
    results = list(model.evaluate(module.PySolution.from_dicts(samples, None, model, None, None, None, None, None))
                   .results)
    candidates = [(r.obj_value, i) for i, r in enumerate(results) if r.feasible or not feasible_only]
    pick = max if model.sense == module.PySense.Max else min
    best = samples[pick(candidates)[1]]
    return module.PySolution.from_dict(best, None, model, None, None, None, None, None)


class Flip:
    """An artifact remembering the variables a pass saw."""

    def __init__(self, names):
        self.names = names

    def serialize(self):
        return ",".join(self.names).encode()

    @classmethod
    def deserialize(cls, data):
        return cls(data.decode().split(",") if data else [])


class ScaleObjective(ov.PyTransformationPass):
    def name(self):
        return "scale"

    def requires(self):
        return []

    def invalidates(self):
        return ()

    def _forward(self, model, ctx):
        model.objective = model.objective * 2
        return model, Flip([model.name, "y"])

    @classmethod
    def _backward(cls, artifact, solution):
        solution.obj_values = None
        return solution


class CountVariables(ov.PyAnalysisPass):
    def name(self):
        return "count"

    def requires(self):
        return []

    def provides(self):
        return "count-key"

    def _run(self, model, ctx):
        return model.name


class ListPasses(ov.PyMetaAnalysisPass):
    seen = None

    def name(self):
        return "list"

    def provides(self):
        return "list-key"

    def _run(self, passes):
        ListPasses.seen = passes
        return len(passes)


class ReadCount(ov.PyCompositePass):
    seen = None

    def name(self):
        return "read"

    def requires(self):
        return ["count-key"]

    def provides(self):
        return "read-key"

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        ReadCount.seen = ctx.require_analysis("count-key")
        return model, Flip([]), "composite result"

    @staticmethod
    def _backward(artifact, solution):
        return solution


class Choose(ov.PyControlFlowPass):
    def name(self):
        return "choose"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def provides(self):
        return []

    def _run(self, model, ctx):
        return ov.PyControlFlowPlan("chosen", [ScaleObjective()])


class Keyed(ScaleObjective):
    """ScaleObjective that requires and invalidates the keys it is given."""

    def __init__(self, req=(), inv=()):
        self.req, self.inv = list(req), list(inv)

    def requires(self):
        return self.req

    def invalidates(self):
        return self.inv


class Provides(ov.PyAnalysisPass):
    """An analysis that provides the key it is given, with the result 1."""

    def __init__(self, key):
        self.key = key

    def name(self):
        return "provides"

    def requires(self):
        return []

    def provides(self):
        return self.key

    def _run(self, model, ctx):
        return 1


class Keeper(ScaleObjective):
    kept = []

    @classmethod
    def _backward(cls, artifact, solution):
        cls.kept.append(solution)
        return solution


class Raising(ScaleObjective):
    def _forward(self, model, ctx):
        raise KeyError("broken hook")


class NoneArtifact:
    """An artifact class whose `deserialize` gives None."""

    @classmethod
    def deserialize(cls, data):
        return None


class NoDeserialize:
    pass
