"""Scaling run: every main operation a user performs, at three sizes growing
by 4x, in index and in random order where the order can matter. Prints each
operation's fitted exponent k (time ~ n^k: least squares of log t on log n,
the best of 3 runs per size) and flags k > 1.15 where the work is linear
(n log n counts as linear). Operations whose output grows faster than their
input are run too and marked "by nature"; they are not flagged. Control rows
run the interpreter alone (no module) over the same sizes: their exponents
show what the machine's caches add to linear work as its data outgrows them.

    python bench/run.py --scaling [--quick] [--module-path BUILD_TREE]    (or --workloads scaling)
    python bench/more/scaling/scaling.py [--quick] [--module-path BUILD_TREE] [--only TEXT,...] [--scale X]
                                         [--json FILE]

Our module comes from --module-path (default build/test, the Release tree of
`make bench`); a Release build is what the figures mean. It needs NumPy, and
dimod for the rows of dimod's loops beside the reads between adds (without it
those rows say so): bench/run.py runs it from bench/.venv, which has both,
and any interpreter with NumPy runs it directly. The measuring and the report
live in measuring.py beside this file; after the table the report sets the
loops with a read after every add against their aims. --quick runs sizes 8x
smaller, for a smoke run; --scale X multiplies every size by X. --only runs
the operations whose name holds one of the texts.

A size whose best run takes more than 1 s is not repeated. No larger size is
run after a size that took more than --cap seconds (default 1), nor a third
size whose time, foreseen from the first two, passes 4 x --cap: the exponent
then comes from the sizes that ran, and the row says so.
"""

import functools
import math

SEED = 20240615


# ---- the operations ---------------------------------------------------------------------------------
# Each case is (name, unit, base size, orders, make, flags). make(n, order) returns a function
# that prepares one run (untimed) and returns the call to time. "fresh" cases change what they
# work on, so they prepare again before every run; the others prepare once per size.

CASES = []


def case(name, unit, base, orders=("",), fresh=False, nature=None, control=False, peer=None):
    def add(make):
        CASES.append(dict(name=name, unit=unit, base=base, orders=orders, make=make, fresh=fresh, nature=nature,
                          control=control, peer=peer))
        return make
    return add


def rng(salt=0):
    return np.random.default_rng(SEED + salt)


def order_of(n, order):
    """The indices 0..n-1 in index order, shuffled, or reversed."""
    if order == "random":
        return rng(1).permutation(n).tolist()
    if order == "reverse":
        return list(range(n - 1, -1, -1))
    return list(range(n))


def binaries(n, prefix="x"):
    env = _ov.PyEnvironment()
    return env, [_ov.PyVariable(f"{prefix}{i}", _ov.PyVtype.Binary, env=env) for i in range(n)]


def coefs(n):
    return rng(2).uniform(0.5, 1.5, n).tolist()


def rows_model(n, width=3, equality=False, named=True, first=0):
    """A model over n binaries with n rows of `width` neighbouring variables
    each (row r: x_r .. x_{r+width-1}, wrapping), named c{first+r}, and a
    linear objective."""
    m = _ov.PyModel("scaling", _ov.PySense.Min, None)
    x = list(m.add_variables("x", (n,), _ov.PyVtype.Binary))
    cs = coefs(n)
    m.objective = _ov.quicksum([c * v for c, v in zip(cs, x)])
    for r in range(n):
        lhs = _ov.quicksum([x[(r + k) % n] for k in range(width)])
        row = (lhs == 1) if equality else (lhs <= 1)
        m.add_constraint(row, f"c{first + r}" if named else None)
    return m, x


@functools.lru_cache(maxsize=3)
def shared_model(n, width=3, equality=False):
    """rows_model for the operations that leave the model as it was: the
    sizes of one operation are often those of the next."""
    return rows_model(n, width, equality)


def samples(rows, cols, salt=3):
    return rng(salt).integers(0, 2, (rows, cols)).astype(np.float64)


def solution(m, x, count=4):
    return _ov.PySolution.from_arrays(samples(count, len(x)), x, None, m, None, None, None, None, None)


# -- building

def _add_loop(sign):
    def make(n, order):
        env, xs = binaries(n)
        cs, idx = coefs(n), order_of(n, order)
        E = _ov.PyExpression

        def go():
            e = E(env=env)
            if sign > 0:
                for i in idx:
                    e += cs[i] * xs[i]
            else:
                for i in idx:
                    e -= cs[i] * xs[i]
            return e
        return lambda: go
    return make


case("e += c*x[i], one term a time", "terms", 20_000, ("index", "random"))(_add_loop(1))
case("e -= c*x[i], one term a time", "terms", 20_000, ("index", "random"))(_add_loop(-1))


@case("m.objective += c*x[i] (the live objective)", "terms", 4000, ("index", "random"), fresh=True)
def _objective_iadd(n, order):
    cs, idx = coefs(n), order_of(n, order)

    def prepare():
        m = _ov.PyModel("scaling", _ov.PySense.Min, None)
        xs = list(m.add_variables("x", (n,), _ov.PyVtype.Binary))

        def go():
            for i in idx:
                m.objective += cs[i] * xs[i]
        return go
    return prepare


@case("o = m.objective; o += c*x[i] (the view held)", "terms", 20_000, ("index", "random"), fresh=True)
def _view_iadd(n, order):
    cs, idx = coefs(n), order_of(n, order)

    def prepare():
        m = _ov.PyModel("scaling", _ov.PySense.Min, None)
        xs = list(m.add_variables("x", (n,), _ov.PyVtype.Binary))

        def go():
            o = m.objective
            for i in idx:
                o += cs[i] * xs[i]
        return go
    return prepare


@case("e += 100-term block, n/100 times", "terms", 20_000, ("index", "random"))
def _block_iadd(n, order):
    env, xs = binaries(n)
    cs, idx = coefs(n), order_of(n, order)
    blocks = [_ov.quicksum([cs[i] * xs[i] for i in idx[k:k + 100]]) for k in range(0, n, 100)]
    E = _ov.PyExpression

    def go():
        e = E(env=env)
        for b in blocks:
            e += b
        return e
    return lambda: go


@case("quicksum(list of x)", "terms", 50_000, ("index", "random"))
def _quicksum_vars(n, order):
    _, xs = binaries(n)
    listed = [xs[i] for i in order_of(n, order)]
    return lambda: lambda: _ov.quicksum(listed)


@case("quicksum([c*x for ...])", "terms", 20_000, ("index", "random"))
def _quicksum_products(n, order):
    _, xs = binaries(n)
    cs, idx = coefs(n), order_of(n, order)
    return lambda: lambda: _ov.quicksum([cs[i] * xs[i] for i in idx])


@case("quicksum(generator of c*x)", "terms", 10_000, ("index", "random"))
def _quicksum_generator(n, order):
    _, xs = binaries(n)
    cs, idx = coefs(n), order_of(n, order)
    return lambda: lambda: _ov.quicksum(cs[i] * xs[i] for i in idx)


def _pairs(n, order, count=2000):
    """n distinct pairs i < j of `count` variables: the first n in row-major
    order, or n drawn at random in random order."""
    if order == "random":
        flat = rng(4).choice(count * (count - 1) // 2, n, replace=False)
    else:
        flat = np.arange(n)
    # the k-th pair (i, j), i < j, of the upper triangle in row-major order
    i = (count - 2 - np.floor(np.sqrt(-8 * flat + 4 * count * (count - 1) - 7) / 2 - 0.5)).astype(np.int64)
    j = flat + i + 1 - count * (count - 1) // 2 + (count - i) * ((count - i) - 1) // 2
    return list(zip(i.tolist(), j.tolist()))


@case("e += c*x[i]*x[j], quadratic terms over 2000^2 pairs", "terms", 10_000, ("index", "random"))
def _quadratic_iadd(n, order):
    env, xs = binaries(2000)
    pairs, cs = _pairs(n, order), coefs(n)
    E = _ov.PyExpression

    def go():
        e = E(env=env)
        for (i, j), c in zip(pairs, cs):
            e += c * xs[i] * xs[j]
        return e
    return lambda: go


@case("e += x[i] * row_i, dense quadratic rows of 500 terms", "terms", 10_000, ("index", "random"))
def _dense_rows(n, order):
    env, xs = binaries(n // 500 + 500)
    rows = n // 500
    cs = coefs(500)
    # row i: x[i] times the 500 variables after the row variables, so that no pair repeats
    bodies = [_ov.quicksum([c * x for c, x in zip(cs, xs[rows:])]) for _ in range(rows)]
    idx = order_of(rows, order)
    E = _ov.PyExpression

    def go():
        e = E(env=env)
        for i in idx:
            e += xs[i] * bodies[i]
        return e
    return lambda: go


# -- reading one term between adds: in random order the adds wait unmerged when the read comes, and a
# read must not cost the whole expression. Beside each, the same loop in index order and dimod's loop
# (add_linear / add_quadratic, then the get) in the same order.

READ_EVERY = 100


def _chunks(idx, every):
    return [idx[k:k + every] for k in range(0, len(idx), every)]


@case("e += x[i]; e.get_linear(x[i])", "terms", 16_000, ("index", "random"))
def _read_linear(n, order):
    env, xs = binaries(n)
    idx = order_of(n, order)
    E = _ov.PyExpression

    def go():
        e = E(env=env)
        for i in idx:
            e += xs[i]
            e.get_linear(xs[i])
        return e
    return lambda: go


@case(f"e += x[i], e.get_linear(x[i]) after every {READ_EVERY} adds", "terms", 62_500, ("index", "random"))
def _read_linear_sometimes(n, order):
    env, xs = binaries(n)
    chunks = _chunks(order_of(n, order), READ_EVERY)
    E = _ov.PyExpression

    def go():
        e = E(env=env)
        for chunk in chunks:
            for i in chunk:
                e += xs[i]
            e.get_linear(xs[chunk[-1]])
        return e
    return lambda: go


@case("e += x[i]*x[i+1]; e.get_quadratic(x[i], x[i+1])", "terms", 16_000, ("index", "random"))
def _read_quadratic(n, order):
    env, xs = binaries(n + 1)
    idx = order_of(n, order)
    E = _ov.PyExpression

    def go():
        e = E(env=env)
        for i in idx:
            e += xs[i] * xs[i + 1]
            e.get_quadratic(xs[i], xs[i + 1])
        return e
    return lambda: go


@case("m.objective += x[i]; m.objective.get_linear(x[i])", "terms", 16_000, ("index", "random"), fresh=True)
def _read_objective(n, order):
    idx = order_of(n, order)

    def prepare():
        m = _ov.PyModel("scaling", _ov.PySense.Min, None)
        xs = list(m.add_variables("x", (n,), _ov.PyVtype.Binary))

        def go():
            for i in idx:
                m.objective += xs[i]
                m.objective.get_linear(xs[i])
        return go
    return prepare


@case("dimod: bqm.add_linear(i, 1.0); bqm.get_linear(i)", "terms", 16_000, ("index", "random"), peer="dimod")
def _dimod_read_linear(n, order):
    import dimod
    idx = order_of(n, order)

    def go():
        bqm = dimod.BinaryQuadraticModel("BINARY")
        for i in idx:
            bqm.add_linear(i, 1.0)
            bqm.get_linear(i)
        return bqm
    return lambda: go


@case(f"dimod: bqm.add_linear(i, 1.0), bqm.get_linear(i) after every {READ_EVERY} adds", "terms", 62_500,
      ("index", "random"), peer="dimod")
def _dimod_read_linear_sometimes(n, order):
    import dimod
    chunks = _chunks(order_of(n, order), READ_EVERY)

    def go():
        bqm = dimod.BinaryQuadraticModel("BINARY")
        for chunk in chunks:
            for i in chunk:
                bqm.add_linear(i, 1.0)
            bqm.get_linear(chunk[-1])
        return bqm
    return lambda: go


@case("dimod: bqm.add_quadratic(i, i+1, 1.0); bqm.get_quadratic(i, i+1)", "terms", 16_000, ("index", "random"),
      peer="dimod")
def _dimod_read_quadratic(n, order):
    import dimod
    idx = order_of(n, order)

    def go():
        bqm = dimod.BinaryQuadraticModel("BINARY")
        for i in idx:
            bqm.add_quadratic(i, i + 1, 1.0)
            bqm.get_quadratic(i, i + 1)
        return bqm
    return lambda: go


@case("e = e + c*x[i] (a new expression each time)", "terms", 1000, ("index",),
      nature="each step copies the expression so far: n^2/2 term copies")
def _rebind(n, order):
    env, xs = binaries(n)
    cs = coefs(n)

    def go():
        e = _ov.PyExpression(env=env)
        for c, x in zip(cs, xs):
            e = e + c * x
        return e
    return lambda: go


@case("e ** 2, e a sum of n binaries", "variables", 100, nature="the output has n(n+1)/2 terms")
def _square(n, order):
    _, xs = binaries(n)
    e = _ov.quicksum(xs)
    return lambda: lambda: e ** 2


@case("e * e * e, e a sum of n binaries", "variables", 8, nature="the output has about n^3/6 terms")
def _cube(n, order):
    _, xs = binaries(n)
    e = _ov.quicksum(xs)
    return lambda: lambda: e * e * e


@case("e ** 3, e a sum of n binaries", "variables", 8, nature="the output has about n^3/6 terms")
def _power3(n, order):
    _, xs = binaries(n)
    e = _ov.quicksum(xs)
    return lambda: lambda: e ** 3


# -- constraints and models

@case("m.add_variable(name) n times", "variables", 10_000, fresh=True)
def _add_variable(n, order):
    def prepare():
        m = _ov.PyModel("scaling", _ov.PySense.Min, None)
        B = _ov.PyVtype.Binary
        return lambda: [m.add_variable(f"x{i}", B) for i in range(n)]
    return prepare


@case("m.add_variables(name, (n,))", "variables", 50_000, fresh=True)
def _add_variables(n, order):
    def prepare():
        m = _ov.PyModel("scaling", _ov.PySense.Min, None)
        return lambda: m.add_variables("x", (n,), _ov.PyVtype.Binary)
    return prepare


def _constraints(n):
    m = _ov.PyModel("scaling", _ov.PySense.Min, None)
    x = list(m.add_variables("x", (n + 1,), _ov.PyVtype.Binary))
    return m, [x[i] + x[i + 1] <= 1 for i in range(n)]


@case("m.add_constraint(c, name)", "rows", 8000, fresh=True)
def _add_constraint(n, order):
    def prepare():
        m, cons = _constraints(n)
        return lambda: [m.add_constraint(c, f"c{i}") for i, c in enumerate(cons)]
    return prepare


@case("m.constraints += c", "rows", 500, fresh=True)
def _constraints_iadd(n, order):
    def prepare():
        m, cons = _constraints(n)

        def go():
            for c in cons:
                m.constraints += c
        return go
    return prepare


@case("m.add_constraint(c) unnamed, the first half removed before", "rows", 1000, fresh=True)
def _unnamed_after_removal(n, order):
    def prepare():
        # the names c0 .. c{n/2-1} gone: the model holds c{n/2} .. c{n-1}
        m, _ = rows_model(n // 2, first=n // 2)
        x = list(m.variables())
        cons = [x[i] + x[i + 1] <= 1 for i in range(n // 2 - 1)]
        return lambda: [m.add_constraint(c) for c in cons]
    return prepare


@case("m.constraints.remove(name), every row", "rows", 1000, ("index", "reverse"), fresh=True)
def _remove_constraints(n, order):
    names = [f"c{i}" for i in order_of(n, order)]

    def prepare():
        m, _ = rows_model(n)
        rows = m.constraints

        def go():
            for name in names:
                rows.remove(name)
        return go
    return prepare


@case("m.substitute(x[8k], x[8k+1] + 0), n/8 calls", "rows", 800, fresh=True)
def _substitute(n, order):
    def prepare():
        m, x = rows_model(n)

        def go():
            for k in range(0, n - 1, 8):
                m.substitute(x[k], x[k + 1] + 0)
        return go
    return prepare


def _model_case(name, base, op, nature=None):
    @case(name, "rows", base, nature=nature)
    def make(n, order):
        m, _ = shared_model(n)
        call = op(m)
        return lambda: call
    return make


_model_case("m.equal_contents(copy)", 16_000, lambda m: (lambda other=m.deep_clone(): m.equal_contents(other)))
_model_case("m.hash()", 16_000, lambda m: m.hash)
_model_case("m.deep_clone()", 16_000, lambda m: m.deep_clone)
_model_case("m.get_specs()", 16_000, lambda m: m.get_specs)
_model_case("m.encode()", 16_000, lambda m: m.encode)
_model_case("PyModel.decode(blob)", 16_000, lambda m: (lambda blob=m.encode(): _ov.PyModel.decode(blob)))

# -- solutions


@case("PySolution.from_arrays(4 samples, model of n rows)", "rows", 16_000)
def _from_arrays_model(n, order):
    m, x = shared_model(n)
    data = samples(4, n)
    return lambda: lambda: _ov.PySolution.from_arrays(data, x, None, m, None, None, None, None, None)


@case("PySolution.from_arrays(n samples of 20 binaries)", "samples", 20_000)
def _from_arrays_samples(n, order):
    env, xs = binaries(20)
    data = samples(n, 20)
    return lambda: lambda: _ov.PySolution.from_arrays(data, xs, env, None, None, None, None, None, None)


@case("m.evaluate(solution of 4 samples)", "rows", 16_000)
def _evaluate(n, order):
    m, x = shared_model(n)
    s = solution(m, x)
    return lambda: lambda: m.evaluate(s)


@case("m.evaluate_sample(one sample)", "rows", 16_000)
def _evaluate_sample(n, order):
    m, x = shared_model(n)
    sample = solution(m, x).samples[0]
    return lambda: lambda: m.evaluate_sample(sample)


@case("m.violated_constraints(sample)", "rows", 16_000)
def _violated(n, order):
    m, x = shared_model(n)
    sample = solution(m, x).samples[0]
    return lambda: lambda: m.violated_constraints(sample)


@case("row.lhs.evaluate_sample(sample) for every row", "rows", 4000)
def _row_evaluate(n, order):
    m, x = shared_model(n)
    sample = solution(m, x).samples[0]
    lhs = [c.lhs for _, c in m.constraints.items()]
    return lambda: lambda: [e.evaluate_sample(sample) for e in lhs]


def _big_solution(n):
    m, x = rows_model(20)
    return _ov.PySolution.from_arrays(samples(n, 20), x, None, m, None, None, None, None, None)


@case("solution.filter(lambda r: True)", "samples", 20_000)
def _filter(n, order):
    s = _big_solution(n)
    return lambda: lambda: s.filter(lambda r: True)


@case("solution.filter_feasible()", "samples", 20_000)
def _filter_feasible(n, order):
    s = _big_solution(n)
    return lambda: s.filter_feasible


@case("solution.aggregate()", "samples", 20_000)
def _aggregate(n, order):
    s = _big_solution(n)
    return lambda: s.aggregate


@case("solution.encode()", "samples", 20_000)
def _solution_encode(n, order):
    s = _big_solution(n)
    return lambda: s.encode


@case("PySolution.decode(blob)", "samples", 20_000)
def _solution_decode(n, order):
    blob = _big_solution(n).encode()
    return lambda: lambda: _ov.PySolution.decode(blob)


def _wide_solution(n):
    env, xs = binaries(n)
    return _ov.PySolution.from_arrays(samples(4, n), xs, env, None, None, None, None, None, None)


@case("solution.remove_var(name), every column", "columns", 1000, ("index", "reverse"), fresh=True)
def _remove_columns(n, order):
    names = [f"x{i}" for i in order_of(n, order)]

    def prepare():
        s = _wide_solution(n)

        def go():
            for name in names:
                s.remove_var(name)
        return go
    return prepare


@case("solution.remove_vars(half the names), one call", "columns", 2000, fresh=True)
def _remove_vars(n, order):
    names = [f"x{i}" for i in range(0, n, 2)]

    def prepare():
        s = _wide_solution(n)
        return lambda: s.remove_vars(names)
    return prepare


# -- passes

def _pipeline():
    return _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(5.0)])


@case("PyToUnconstrainedBinaryPipeline, n equality rows of 5", "rows", 500)
def _pipeline_case(n, order):
    m, _ = shared_model(n, 5, True)
    manager = _pipeline()
    return lambda: lambda: manager.run(m)


@case("equality penalty pass, n equality rows of 5", "rows", 500)
def _penalty(n, order):
    m, _ = shared_model(n, 5, True)
    manager = _ov.PyPassManager([_ov.PyMaxBiasAnalysis(), _ov.PyEqualityConstraintsToQuadraticPenaltyPass(2.0)])
    return lambda: lambda: manager.run(m)


@case("record.backward(4 samples), n equality rows of 5", "rows", 500)
def _backward(n, order):
    m, _ = shared_model(n, 5, True)
    out = _pipeline().run(m)
    xs = list(out.model.variables())
    s = _ov.PySolution.from_arrays(samples(4, len(xs)), xs, out.model.environment, None, None, None, None, None,
                                   None)
    return lambda: lambda: out.record.backward(s)


# -- translators

def _text_case(name, base, translator, write):
    @case(name, "rows", base)
    def make(n, order):
        m, _ = shared_model(n, 5)
        T = getattr(_ov, translator)
        if write:
            return lambda: lambda: T.from_ov(m)
        text = T.from_ov(m)
        return lambda: lambda: T.to_ov(text)
    return make


_text_case("LP write (from_ov, n rows of 5)", 16_000, "PyLpTranslator", True)
_text_case("LP read (to_ov, n rows of 5)", 16_000, "PyLpTranslator", False)
_text_case("MPS write (from_ov, n rows of 5)", 16_000, "PyMpsTranslator", True)
_text_case("MPS read (to_ov, n rows of 5)", 16_000, "PyMpsTranslator", False)


def _lp_binaries(count):
    return "Binaries\n" + "\n".join(f" x{i}" for i in range(count)) + "\nEnd\n"


@case("LP read: one row of n terms, 8 terms a line", "terms", 16_000)
def _lp_wrapped(n, order):
    lines = [" + ".join(f"{1 + i % 7} x{i}" for i in range(k, min(k + 8, n))) for k in range(0, n, 8)]
    text = "Minimize\n obj: x0\nSubject To\n c: " + "\n + ".join(lines) + " <= 1\n" + _lp_binaries(n)
    return lambda: lambda: _ov.PyLpTranslator.to_ov(text)


@case("LP read: a quadratic objective row of n terms", "terms", 6000, ("index", "random"))
def _lp_quadratic(n, order):
    count = 2000
    pairs = _pairs(n, order, count)
    body = " + ".join(f"{2 + k % 5} x{i} * x{j}" for k, (i, j) in enumerate(pairs))
    text = "Minimize\n obj: [ " + body + " ] / 2\n" + _lp_binaries(count)
    return lambda: lambda: _ov.PyLpTranslator.to_ov(text)


@case("QUBO from_ov (dense, n = entries)", "entries", 250 * 250)
def _qubo_from(n, order):
    side = int(round(math.sqrt(n)))
    m = _ov.PyQuboTranslator.to_ov(np.triu(rng(5).uniform(-1, 1, (side, side))), 0.0,
                                   [f"x{i}" for i in range(side)], "q", None)
    return lambda: lambda: _ov.PyQuboTranslator.from_ov(m)


@case("QUBO to_ov (dense, n = entries)", "entries", 250 * 250)
def _qubo_to(n, order):
    side = int(round(math.sqrt(n)))
    matrix, names = np.triu(rng(5).uniform(-1, 1, (side, side))), [f"x{i}" for i in range(side)]
    return lambda: lambda: _ov.PyQuboTranslator.to_ov(matrix, 0.0, names, "q", None)


def _bqm_arrays(n):
    count = max(n // 10, 100)
    pairs = np.array(_pairs(n, "random", count), dtype=np.uint64)
    return ([f"x{i}" for i in range(count)], _ov.PyVtype.Binary, 0.5, rng(6).uniform(-1, 1, count),
            np.arange(count, dtype=np.uint64), rng(7).uniform(-1, 1, n), pairs[:, 0].copy(), pairs[:, 1].copy(),
            "bqm")


@case("BQM to_ov (n quadratic terms)", "terms", 20_000)
def _bqm_to(n, order):
    arrays = _bqm_arrays(n)
    return lambda: lambda: _ov.PyBqmTranslator.to_ov(*arrays)


@case("BQM from_ov (n quadratic terms)", "terms", 20_000)
def _bqm_from(n, order):
    m = _ov.PyBqmTranslator.to_ov(*_bqm_arrays(n))
    return lambda: lambda: _ov.PyBqmTranslator.from_ov(m)


# -- controls: the interpreter alone, no module, over the same sizes. Their exponents are what
# this machine's caches and page tables add to work that is linear, for reading the flags above.

@case("control: s += c*xs[i], xs a list of floats", "terms", 20_000, ("index", "random"), control=True)
def _control_loop(n, order):
    xs, cs, idx = [float(i) for i in range(n)], coefs(n), order_of(n, order)

    def go():
        s = 0.0
        for i in idx:
            s += cs[i] * xs[i]
        return s
    return lambda: go


@case("control: copy n lists of 5 floats", "rows", 16_000, control=True)
def _control_copy(n, order):
    rows = [[float(i + j) for j in range(5)] for i in range(n)]
    return lambda: lambda: [list(r) for r in rows]


@case("control: a dict of n names", "rows", 16_000, control=True)
def _control_dict(n, order):
    names = [f"c{i}" for i in range(n)]
    return lambda: lambda: {name: i for i, name in enumerate(names)}


def use(module, numpy):
    """Our module and NumPy, once the run has imported them."""
    global _ov, np
    _ov, np = module, numpy


_ov = np = None

if __name__ == "__main__":
    import measuring

    measuring.main(__doc__, CASES, use)
