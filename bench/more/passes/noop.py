"""A Python-defined transformation that leaves the model as it is, with an
empty artifact; module-level so that records can name it."""

import _ov as ov


class Empty:
    def serialize(self):
        return b""

    @classmethod
    def deserialize(cls, data):
        return cls()


class Noop(ov.PyTransformationPass):
    def name(self):
        return "noop"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return model, Empty()

    @classmethod
    def _backward(cls, artifact, solution):
        return solution
