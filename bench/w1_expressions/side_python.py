"""The interpreter alone: the single-term += loop with plain floats in place
of variables, so what the loop itself costs in each order can be read beside
the libraries' figures. A shuffled list's items are fetched from all over
memory, and that miss is paid before any library is called."""

import sys


def version():
    return sys.version.split()[0]


def add_floats(data, random=True):
    xs = [float(i) for i in range(data.n)]
    order = data.order if random else range(data.n)

    def build():
        s = 0.0
        for i in order:
            s += 2.0 * xs[i]
        return s
    return build


LINES = {
    "D.ops": ("s += 2.0 * xs[i], shuffled i, xs a list of floats", add_floats),
    "D.ops.index": ("s += 2.0 * xs[i], i in index order", lambda data: add_floats(data, random=False)),
}
