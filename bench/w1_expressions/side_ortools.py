"""OR-Tools' side of W1, through its linear model builder (the CP-SAT model
takes integer coefficients only). Its += keeps a lazy sum of the operands, so
line C defers the flattening to whoever reads the expression."""

import ortools
from ortools.linear_solver.python import model_builder as mb


def version():
    return ortools.__version__


def _variables(data):
    m = mb.Model()
    return m, [m.new_bool_var(f"x{i}") for i in range(data.n)]


def sum_vars(data):
    _, xs = _variables(data)
    return lambda: mb.LinearExpr.sum(xs)


def sum_products(data):
    (_, xs), cs = _variables(data), data.coef_list
    return lambda: mb.LinearExpr.sum([c * x for c, x in zip(cs, xs)])


def add_blocks(data, random=False):
    (_, xs), cs = _variables(data), data.coef_list
    block = data.random_block if random else data.block
    blocks = [mb.LinearExpr.weighted_sum([xs[i] for i in block(k)], [cs[i] for i in block(k)])
              for k in range(data.blocks)]

    def build():
        acc = mb.LinearExpr.constant(0.0)
        for e in blocks:
            acc += e
        return acc
    return build


def add_terms(data):
    (_, xs), order = _variables(data), data.order

    def build():
        acc = mb.LinearExpr.constant(0.0)
        for i in order:
            acc += 2.0 * xs[i]
        return acc
    return build


def weighted(data, coefs):
    _, xs = _variables(data)
    cs = coefs(data)
    return lambda: mb.LinearExpr.weighted_sum(xs, cs)


LINES = {
    "A.ops": ("LinearExpr.sum(list of x)", sum_vars),
    "B.ops": ("LinearExpr.sum([c*x for ...])", sum_products),
    "C.ops": ("e += block, n/100 times", add_blocks),
    "C.rnd": ("e += random block, n/100 times", lambda data: add_blocks(data, random=True)),
    "D.ops": ("e += 2.0 * x[i], shuffled i", add_terms),
    "A.arr": ("LinearExpr.weighted_sum(x, ones)", lambda d: weighted(d, lambda d: [1.0] * d.n)),
    "B.arr": ("LinearExpr.weighted_sum(x, c)", lambda d: weighted(d, lambda d: d.coef_list)),
}
