"""Models as plain Python values, for comparing models across translations.

`terms` gives an expression's terms keyed by the tuple of sorted variable names
(the constant under ()). `canonical` gives a model's form in the terms any LP or
MPS reader can agree on: columns by name (integrality, bounds; a binary is an
integer in [0, 1]), objective sense, linear part, products and offset, and rows
as coefficient maps with [lower, upper] (rows with one map merged).
"""

import math
import random

import pytest

from _ov import (PyConstant, PyEnvironment, PyLinear, PyModel, PyQuadratic, PySense, PyTranslationError,
                 PyUnbounded, PyVtype)

INF = math.inf


def terms(expr):
    out = {}
    for term, coefficient in expr.items():
        if isinstance(term, PyConstant):
            key = ()
        elif isinstance(term, PyLinear):
            key = (term.var.name,)
        elif isinstance(term, PyQuadratic):
            key = tuple(sorted((term.var_a.name, term.var_b.name)))
        else:
            key = tuple(sorted(v.name for v in term.vars))
        out[key] = out.get(key, 0.0) + coefficient
    return out


def _side(value, unbounded):
    return unbounded if value is PyUnbounded else value


def form(columns, sense, linear, products, offset, rows):
    """The canonical form of a model given as plain values.

    columns: {name: (integer, lower, upper)}; linear: {name: c}; products:
    {(a, b) with a <= b: c}, the objective holding c * a * b; rows: iterable of
    ({name: c}, lower, upper).
    """
    linear = dict(linear)
    kept_products = {}
    for (a, b), c in products.items():
        # A square of a 0/1 integer is the variable itself.
        if a == b and columns.get(a) == (True, 0.0, 1.0):
            linear[a] = linear.get(a, 0.0) + c
        elif c != 0.0:
            kept_products[(a, b)] = c
    merged = {}
    for coefficients, lower, upper in rows:
        key = frozenset((n, c) for n, c in coefficients.items() if c != 0.0)
        old_lower, old_upper = merged.get(key, (-INF, INF))
        merged[key] = (max(old_lower, lower), min(old_upper, upper))
    return {
        "columns": dict(sorted(columns.items())),
        "sense": sense,
        "linear": {n: c for n, c in sorted(linear.items()) if c != 0.0},
        "products": dict(sorted(kept_products.items())),
        "offset": offset,
        "rows": sorted((sorted(key), bounds) for key, bounds in merged.items()),
    }


def canonical(model):
    columns = {}
    for v in model.environment.variables():
        integer = v.vtype in (PyVtype.Binary, PyVtype.Integer)
        columns[v.name] = (integer, _side(v.bounds.lower, -INF), _side(v.bounds.upper, INF))
    objective = terms(model.objective)
    rows = []
    for _, c in model.constraints:
        lhs = terms(c.lhs)
        # A substitution may leave a constant on the left: the row bounds the terms alone.
        rhs = c.rhs - lhs.pop((), 0.0)
        coefficients = {"*".join(key): value for key, value in lhs.items()}
        comparator = str(c.comparator).rsplit(".", 1)[-1]
        lower = rhs if comparator in ("Ge", "Eq") else -INF
        upper = rhs if comparator in ("Le", "Eq") else INF
        rows.append((coefficients, lower, upper))
    return form(columns, "max" if model.sense == PySense.Max else "min",
                {k[0]: c for k, c in objective.items() if len(k) == 1},
                {k: c for k, c in objective.items() if len(k) == 2},
                objective.get((), 0.0), rows)


def canonical_highs(highs):
    """The same form of the model a highspy.Highs object holds."""
    import highspy

    lp = highs.getLp()
    names = list(lp.col_names_)
    integrality = list(lp.integrality_) or [highspy.HighsVarType.kContinuous] * len(names)
    columns = {n: (integrality[j] == highspy.HighsVarType.kInteger, lp.col_lower_[j], lp.col_upper_[j])
               for j, n in enumerate(names)}
    matrix = lp.a_matrix_
    assert matrix.format_ == highspy.MatrixFormat.kColwise
    row_maps = [{} for _ in range(lp.num_row_)]
    for j, n in enumerate(names):
        for k in range(matrix.start_[j], matrix.start_[j + 1]):
            row_maps[matrix.index_[k]][n] = matrix.value_[k]
    rows = [(row_maps[i], lp.row_lower_[i], lp.row_upper_[i]) for i in range(lp.num_row_)]
    hessian = highs.getModel().hessian_
    products = {}
    if hessian.dim_:
        for j in range(hessian.dim_):
            for k in range(hessian.start_[j], hessian.start_[j + 1]):
                i = hessian.index_[k]
                if i < j:
                    continue  # the lower triangle holds the matrix
                # The objective holds 1/2 x'Qx.
                key = tuple(sorted((names[i], names[j])))
                products[key] = products.get(key, 0.0) + hessian.value_[k] * (0.5 if i == j else 1.0)
    sense = "max" if lp.sense_ == highspy.ObjSense.kMaximize else "min"
    return form(columns, sense, dict(zip(names, lp.col_cost_)), products, lp.offset_, rows)


# Names that read as LP section headers when they stand alone on a line.
HEADER_WORDS = ["end", "END", "bin", "Binaries", "gen", "integers", "st", "s.t.", "max", "Minimize",
                "bounds", "semi", "semis", "sos", "g.c.", "scenario"]


def generated_model(seed):
    """Binary, integer and real variables with every kind of bound side, linear and quadratic terms with
    full-precision coefficients, constants, constraints of every comparator and infinite right-hand sides."""
    rng = random.Random(seed)
    m = PyModel(f"generated {seed}: a:b", PySense.Max if seed % 2 else PySense.Min, PyEnvironment())
    kinds = [
        (PyVtype.Binary, None, None),
        (PyVtype.Integer, 0, 20), (PyVtype.Integer, -5, 20), (PyVtype.Integer, PyUnbounded, 7),
        (PyVtype.Integer, PyUnbounded, PyUnbounded),
        (PyVtype.Real, 0, PyUnbounded), (PyVtype.Real, -10.5, 10.5), (PyVtype.Real, PyUnbounded, PyUnbounded),
        (PyVtype.Real, PyUnbounded, -2.25), (PyVtype.Real, 1e-7, 1e22),
    ]
    names = ["x", "y.1", "z(1,2)", "e1", "w#3", "v_b", "Alpha", "q", "r!", "s$t"] + HEADER_WORDS
    variables = []
    for i, name in enumerate(names):
        vtype, lower, upper = kinds[(i + seed) % len(kinds)]
        if vtype is PyVtype.Binary:
            variables.append(m.add_variable(name, vtype))
        else:
            variables.append(m.add_variable(name, vtype, lower, upper))

    def coefficient():
        return rng.uniform(-1000, 1000)

    def expression(linear, quadratic, offset):
        e = offset + 0 * variables[0]
        for _ in range(linear):
            e = e + coefficient() * rng.choice(variables)
        for _ in range(quadratic):
            e = e + coefficient() * rng.choice(variables) * rng.choice(variables)
        return e

    objective = expression(10, 6, coefficient())
    for v in variables:  # every variable used, so that the lists name them all
        objective = objective + v
    m.set_objective(objective)
    for k, rhs in enumerate([coefficient() for _ in range(7)] + [INF, -INF]):
        lhs = expression(4, k % 3, coefficient() if k % 2 else 0.0)
        constraint = (lhs <= rhs, lhs >= rhs, lhs == rhs)[k % 3]
        m.add_constraint(constraint, "named_ç" if k == 4 else None)
    return m


def check_both_read_one_model(translator, suffix, text, tmp_path, theirs_refused=None):
    """The file `text` read by us and by highspy gives one form, and so do our
    writer's text read by highspy and highspy's writer's text read by us (or,
    with `theirs_refused`, our reader refuses highspy's text with that message)."""
    import highspy

    def highs_reading(path):
        h = highspy.Highs()
        h.setOptionValue("output_flag", False)
        assert h.readModel(str(path)) == highspy.HighsStatus.kOk
        return h

    path = tmp_path / f"model{suffix}"
    path.write_text(text)
    ours = translator.to_ov(path)
    assert canonical(ours) == canonical_highs(highs_reading(path))

    written = tmp_path / f"ours{suffix}"
    translator.from_ov(ours, written)
    assert canonical_highs(highs_reading(written)) == canonical(ours)
    theirs = tmp_path / f"theirs{suffix}"
    assert highs_reading(path).writeModel(str(theirs)) == highspy.HighsStatus.kOk
    if theirs_refused is not None:
        with pytest.raises(PyTranslationError) as err:
            translator.to_ov(theirs)
        assert str(err.value) == "translation error: " + theirs_refused
        return
    assert canonical(translator.to_ov(theirs)) == canonical(ours)
