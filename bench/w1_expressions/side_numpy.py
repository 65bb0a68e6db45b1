"""The floor: one NumPy pass that accumulates the same (index, coefficient)
data into a dense vector, with no expression objects at all."""

import numpy as np

from common import BLOCK


def version():
    return np.__version__


def count(data):
    index, n = data.index, data.n
    return lambda: np.bincount(index, minlength=n)


def weigh(data):
    index, coef, n = data.index, data.coef, data.n
    return lambda: np.bincount(index, weights=coef, minlength=n)


def add_blocks(data, random=False):
    if random:
        order = np.array(data.order, dtype=np.int64)
        parts = [(order[k * BLOCK:(k + 1) * BLOCK].copy(), data.coef[order[k * BLOCK:(k + 1) * BLOCK]])
                 for k in range(data.blocks)]
    else:
        parts = [(data.index[r.start:r.stop].copy(), data.coef[r.start:r.stop].copy())
                 for r in map(data.block, range(data.blocks))]
    n = data.n

    def build():
        acc = np.zeros(n)
        for index, coef in parts:
            acc[index] += coef
        return acc
    return build


LINES = {
    "A.floor": ("bincount(index)", count),
    "B.floor": ("bincount(index, weights=c)", weigh),
    "C.floor": ("acc[index] += c, n/100 times", add_blocks),
    "C.rnd.floor": ("acc[random index] += c, n/100 times", lambda data: add_blocks(data, random=True)),
}
