"""Our module's side of W1. Lines whose API the module lacks raise NotBuilt."""

import numpy as np

import _ov
from _ov import PyEnvironment, PyVariable, PyVtype

from common import NotBuilt


def version():
    return getattr(_ov, "__version__", "?")


def _need(quicksum=False, operators=False, iadd=False):
    """Checks the features a line uses on a two-variable environment, so a
    missing API is reported before a million variables are made."""
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    if quicksum and not hasattr(_ov, "quicksum"):
        raise NotBuilt("no _ov.quicksum")
    if operators:
        try:
            x * 1.5
        except TypeError:
            raise NotBuilt("no PyVariable operators") from None
    if iadd:
        if not hasattr(_ov, "PyExpression"):
            raise NotBuilt("no _ov.PyExpression")
        e = _ov.PyExpression(env=env)
        try:
            e += x
        except TypeError:
            raise NotBuilt("no PyExpression +=") from None


def _variables(data):
    env = PyEnvironment()
    binary = PyVtype.Binary
    return env, [PyVariable(f"x{i}", binary, env=env) for i in range(data.n)]


def sum_vars(data):
    _need(quicksum=True)
    quicksum = _ov.quicksum
    _, xs = _variables(data)
    return lambda: quicksum(xs)


def sum_products(data):
    _need(quicksum=True, operators=True)
    quicksum = _ov.quicksum
    _, xs = _variables(data)
    cs = data.coef_list
    return lambda: quicksum([c * x for c, x in zip(cs, xs)])


def add_blocks(data, random=False, read=False):
    _need(operators=True, iadd=True)
    PyExpression = _ov.PyExpression
    env, xs = _variables(data)
    cs = data.coef_list
    block = data.random_block if random else data.block
    blocks = []
    for k in range(data.blocks):
        e = PyExpression(env=env)
        for i in block(k):
            e += cs[i] * xs[i]
        blocks.append(e)

    def build():
        acc = PyExpression(env=env)
        for e in blocks:
            acc += e
        if read:
            acc.degree()  # the first read of the whole merges what still waits
        return acc
    return build


def add_terms(data, random=True, read=False):
    _need(operators=True, iadd=True)
    PyExpression = _ov.PyExpression
    env, xs = _variables(data)
    order = data.order if random else range(data.n)

    def build():
        e = PyExpression(env=env)
        for i in order:
            e += 2.0 * xs[i]
        return e

    def build_and_read():
        e = PyExpression(env=env)
        for i in order:
            e += 2.0 * xs[i]
            e.get_linear(xs[i])
        return e
    return build_and_read if read else build


def sum_var_array(data):
    _need(quicksum=True)
    quicksum = _ov.quicksum
    _, xs = _variables(data)
    xa = np.array(xs, dtype=object)
    return lambda: quicksum(xa)


def sum_product_arrays(data):
    _need(quicksum=True, operators=True)
    quicksum = _ov.quicksum
    _, xs = _variables(data)
    xa, ca = np.array(xs, dtype=object), data.coef
    return lambda: quicksum(ca * xa)


LINES = {
    "A.ops": ("quicksum(list of x)", sum_vars),
    "B.ops": ("quicksum([c*x for ...])", sum_products),
    "C.ops": ("e += block, n/100 times", add_blocks),
    "C.rnd": ("e += random block, n/100 times", lambda data: add_blocks(data, random=True)),
    "C.ops.read": ("e += block, n/100 times, then e.degree()", lambda data: add_blocks(data, read=True)),
    "C.rnd.read": ("e += random block, n/100 times, then e.degree()",
                   lambda data: add_blocks(data, random=True, read=True)),
    "D.ops": ("e += 2.0 * x[i], shuffled i", add_terms),
    "D.ops.index": ("e += 2.0 * x[i], i in index order", lambda data: add_terms(data, random=False)),
    "E.ops": ("e += 2.0 * x[i]; e.get_linear(x[i]), shuffled i", lambda data: add_terms(data, read=True)),
    "E.ops.index": ("e += 2.0 * x[i]; e.get_linear(x[i]), i in index order",
                    lambda data: add_terms(data, random=False, read=True)),
    "A.arr": ("quicksum(object array of x)", sum_var_array),
    "B.arr": ("quicksum(c_array * x_array)", sum_product_arrays),
}
