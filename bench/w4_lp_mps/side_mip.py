"""mip's side: write and read of LP files (through its CBC back end, which
writes MPS files gzipped under a name of its own, so MPS is left out)."""

import os
import sys
from pathlib import Path

import mip

from common import KINDS, best, name, report, row_name, workload


def model():
    m = mip.Model(solver_name=mip.CBC)
    m.verbose = 0
    return m


def build(objective, rows):
    m = model()
    variables = []
    for j in range(len(objective)):
        kind, lower, upper = KINDS[j % len(KINDS)]
        variables.append(m.add_var(name(j), lb=-mip.INF if lower == -float("inf") else lower,
                                   ub=mip.INF if upper == float("inf") else upper,
                                   var_type={"B": mip.BINARY, "I": mip.INTEGER, "R": mip.CONTINUOUS}[kind]))
    m.objective = mip.minimize(mip.LinExpr(variables=variables, coeffs=objective))
    for r, (columns, coefficients, sense, rhs) in enumerate(rows):
        lhs = mip.LinExpr(variables=[variables[j] for j in columns], coeffs=coefficients)
        m.add_constr(lhs <= rhs if sense == "<=" else lhs >= rhs if sense == ">=" else lhs == rhs, row_name(r))
    return m


def read(path):
    m = model()
    m.read(str(path))
    return m


def main():
    work = Path(sys.argv[1])
    m = build(*workload())
    result = {}
    for label in ("lp",):
        path = work / f"mip.{label}"
        result[f"{label}_file"], _ = best(lambda: m.write(str(path)))
        result[f"{label}_bytes"] = os.path.getsize(path)
        result[f"{label}_read"], _ = best(lambda: read(path))
    report(result)


if __name__ == "__main__":
    main()
