"""PuLP's side of W1."""

import pulp


def version():
    return pulp.__version__


def _variables(data):
    return [pulp.LpVariable(f"x{i}", cat="Binary") for i in range(data.n)]


def sum_vars(data):
    xs = _variables(data)
    return lambda: pulp.lpSum(xs)


def sum_products(data):
    xs, cs = _variables(data), data.coef_list
    return lambda: pulp.lpSum([c * x for c, x in zip(cs, xs)])


def add_blocks(data, random=False):
    xs, cs = _variables(data), data.coef_list
    Affine = pulp.LpAffineExpression
    block = data.random_block if random else data.block
    blocks = [Affine([(xs[i], cs[i]) for i in block(k)]) for k in range(data.blocks)]

    def build():
        acc = Affine()
        for e in blocks:
            acc += e
        return acc
    return build


def add_terms(data):
    xs, order = _variables(data), data.order

    def build():
        acc = pulp.LpAffineExpression()
        for i in order:
            acc += 2.0 * xs[i]
        return acc
    return build


def from_pairs(data, coefs):
    xs = _variables(data)
    cs = coefs(data)
    return lambda: pulp.LpAffineExpression(zip(xs, cs))


LINES = {
    "A.ops": ("lpSum(list of x)", sum_vars),
    "B.ops": ("lpSum([c*x for ...])", sum_products),
    "C.ops": ("e += block, n/100 times", add_blocks),
    "C.rnd": ("e += random block, n/100 times", lambda data: add_blocks(data, random=True)),
    "D.ops": ("e += 2.0 * x[i], shuffled i", add_terms),
    "A.arr": ("LpAffineExpression(zip(x, ones))", lambda d: from_pairs(d, lambda d: [1.0] * d.n)),
    "B.arr": ("LpAffineExpression(zip(x, c))", lambda d: from_pairs(d, lambda d: d.coef_list)),
}
