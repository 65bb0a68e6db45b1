"""mip's side of W1 (its default CBC back end only holds the variables)."""

import mip


def version():
    return mip.__version__ if hasattr(mip, "__version__") else mip.version


def _variables(data):
    m = mip.Model(solver_name=mip.CBC)
    m.verbose = 0
    return m, [m.add_var(var_type=mip.BINARY) for _ in range(data.n)]


def sum_vars(data):
    _, xs = _variables(data)
    return lambda: mip.xsum(xs)


def sum_products(data):
    (_, xs), cs = _variables(data), data.coef_list
    return lambda: mip.xsum([c * x for c, x in zip(cs, xs)])


def _blocks(data, random):
    (_, xs), cs = _variables(data), data.coef_list
    block = data.random_block if random else data.block
    return [mip.LinExpr(variables=[xs[i] for i in block(k)], coeffs=[cs[i] for i in block(k)])
            for k in range(data.blocks)]


def add_blocks(data, random=False):
    blocks = _blocks(data, random)

    def build():
        acc = mip.LinExpr()
        for e in blocks:
            acc += e  # LinExpr has no __iadd__: each += copies the sum so far
        return acc
    return build


def add_expr_blocks(data, random=False):
    blocks = _blocks(data, random)

    def build():
        acc = mip.LinExpr()
        for e in blocks:
            acc.add_expr(e)
        return acc
    return build


def from_lists(data, coefs):
    _, xs = _variables(data)
    cs = coefs(data)
    return lambda: mip.LinExpr(variables=xs, coeffs=cs)


def sum_tensor(data):
    m = mip.Model(solver_name=mip.CBC)
    m.verbose = 0
    xt = m.add_var_tensor((data.n,), "x", var_type=mip.BINARY)
    return lambda: mip.xsum(xt)


LINES = {
    "A.ops": ("xsum(list of x)", sum_vars),
    "B.ops": ("xsum([c*x for ...])", sum_products),
    "C.ops": ("e += block, n/100 times", add_blocks),
    "C.ops.add_expr": ("e.add_expr(block), n/100 times", add_expr_blocks),
    "C.rnd": ("e += random block, n/100 times", lambda data: add_blocks(data, random=True)),
    "C.rnd.add_expr": ("e.add_expr(random block), n/100 times", lambda data: add_expr_blocks(data, random=True)),
    "A.arr": ("LinExpr(variables=x, coeffs=ones)", lambda d: from_lists(d, lambda d: [1.0] * d.n)),
    "A.arr.tensor": ("xsum(add_var_tensor)", sum_tensor),
    "B.arr": ("LinExpr(variables=x, coeffs=c)", lambda d: from_lists(d, lambda d: d.coef_list)),
}
