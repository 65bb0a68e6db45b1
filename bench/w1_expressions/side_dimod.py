"""dimod's side of W1: symbolic binary variables are one-variable models."""

import dimod
import numpy as np


def version():
    return dimod.__version__


def _variables(data):
    return list(dimod.Binaries(range(data.n)))


def sum_vars(data):
    xs = _variables(data)
    return lambda: dimod.quicksum(xs)


def sum_products(data):
    xs, cs = _variables(data), data.coef_list
    return lambda: dimod.quicksum([c * x for c, x in zip(cs, xs)])


def add_blocks(data, random=False):
    BQM, cs = dimod.BinaryQuadraticModel, data.coef_list
    block = data.random_block if random else data.block
    blocks = [BQM({i: cs[i] for i in block(k)}, {}, 0.0, "BINARY") for k in range(data.blocks)]

    def build():
        acc = BQM("BINARY")
        for e in blocks:
            acc += e
        return acc
    return build


def add_linear(data, random=True, read=False):
    BQM = dimod.BinaryQuadraticModel
    order = data.order if random else range(data.n)

    def build():
        bqm = BQM("BINARY")
        for i in order:
            bqm.add_linear(i, 2.0)
        return bqm

    def build_and_read():
        bqm = BQM("BINARY")
        for i in order:
            bqm.add_linear(i, 2.0)
            bqm.get_linear(i)
        return bqm
    return build_and_read if read else build


def _from_vectors(linear):
    empty = (np.empty(0, dtype=np.int64), np.empty(0, dtype=np.int64), np.empty(0))
    return lambda: dimod.BinaryQuadraticModel.from_numpy_vectors(linear, empty, 0.0, "BINARY")


LINES = {
    "A.ops": ("quicksum(list of Binary)", sum_vars),
    "B.ops": ("quicksum([c*x for ...])", sum_products),
    "C.ops": ("bqm += block, n/100 times", add_blocks),
    "C.rnd": ("bqm += random block, n/100 times", lambda data: add_blocks(data, random=True)),
    "D.ops": ("bqm.add_linear(i, 2.0), shuffled i", add_linear),
    "D.ops.index": ("bqm.add_linear(i, 2.0), i in index order", lambda data: add_linear(data, random=False)),
    "E.ops": ("bqm.add_linear(i, 2.0); bqm.get_linear(i), shuffled i", lambda data: add_linear(data, read=True)),
    "E.ops.index": ("bqm.add_linear(i, 2.0); bqm.get_linear(i), i in index order",
                    lambda data: add_linear(data, random=False, read=True)),
    "A.arr": ("BQM.from_numpy_vectors(ones)", lambda data: _from_vectors(np.ones(data.n))),
    "B.arr": ("BQM.from_numpy_vectors(c)", lambda data: _from_vectors(data.coef)),
}
