"""Pyomo's side: write of LP and MPS files with symbolic names (x(j),
rows(r), not the workload's, so nobody reads them back; Pyomo reads
neither)."""

import os
import sys
from pathlib import Path

import pyomo.environ as pyo
from pyomo.core.expr.numeric_expr import LinearExpression

from common import KINDS, best, report, workload

DOMAINS = {"B": pyo.Binary, "I": pyo.Integers, "R": pyo.Reals}


def build(objective, rows):
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(len(objective)))
    for j, v in m.x.items():
        kind, lower, upper = KINDS[j % len(KINDS)]
        v.domain = DOMAINS[kind]
        v.setlb(None if lower == -float("inf") else lower)
        v.setub(None if upper == float("inf") else upper)
    xs = list(m.x.values())
    m.obj = pyo.Objective(expr=LinearExpression(constant=0.0, linear_coefs=objective, linear_vars=xs))
    m.rows = pyo.ConstraintList()
    for columns, coefficients, sense, rhs in rows:
        lhs = LinearExpression(constant=0.0, linear_coefs=coefficients, linear_vars=[xs[j] for j in columns])
        m.rows.add(lhs <= rhs if sense == "<=" else lhs >= rhs if sense == ">=" else lhs == rhs)
    return m


def main():
    work = Path(sys.argv[1])
    m = build(*workload())
    result = {}
    for label in ("lp", "mps"):
        path = work / f"pyomo.{label}"
        result[f"{label}_file"], _ = best(lambda: m.write(str(path), format=label,
                                                          io_options={"symbolic_solver_labels": True}))
        result[f"{label}_bytes"] = os.path.getsize(path)
    report(result)


if __name__ == "__main__":
    main()
