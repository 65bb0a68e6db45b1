"""Pyomo's side of W1 (its sums are expression trees over the model's variables)."""

import pyomo
import pyomo.environ as pyo
from pyomo.core.expr.numeric_expr import LinearExpression


def version():
    return pyomo.version.version


def _variables(data):
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(data.n), domain=pyo.Binary)
    return m, list(m.x.values())


def sum_vars(data):
    _, xs = _variables(data)
    return lambda: pyo.quicksum(xs)


def sum_products(data):
    (_, xs), cs = _variables(data), data.coef_list
    return lambda: pyo.quicksum([c * x for c, x in zip(cs, xs)])


def add_blocks(data, random=False):
    (_, xs), cs = _variables(data), data.coef_list
    block = data.random_block if random else data.block
    blocks = [pyo.quicksum([cs[i] * xs[i] for i in block(k)]) for k in range(data.blocks)]

    def build():
        acc = 0
        for e in blocks:
            acc += e
        return acc
    return build


def add_terms(data):
    (_, xs), order = _variables(data), data.order

    def build():
        acc = 0
        for i in order:
            acc += 2.0 * xs[i]
        return acc
    return build


def from_lists(data, coefs):
    _, xs = _variables(data)
    cs = coefs(data)
    return lambda: LinearExpression(constant=0.0, linear_coefs=cs, linear_vars=xs)


LINES = {
    "A.ops": ("quicksum(list of x)", sum_vars),
    "B.ops": ("quicksum([c*x for ...])", sum_products),
    "C.ops": ("e += block, n/100 times", add_blocks),
    "C.rnd": ("e += random block, n/100 times", lambda data: add_blocks(data, random=True)),
    "D.ops": ("e += 2.0 * x[i], shuffled i", add_terms),
    "A.arr": ("LinearExpression(coefs=ones, vars=x)", lambda d: from_lists(d, lambda d: [1.0] * d.n)),
    "B.arr": ("LinearExpression(coefs=c, vars=x)", lambda d: from_lists(d, lambda d: d.coef_list)),
}
