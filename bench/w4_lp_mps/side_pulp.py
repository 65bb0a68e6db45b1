"""PuLP's side: writeLP and writeMPS."""

import os
import sys
from pathlib import Path

import pulp

from common import KINDS, best, name, report, row_name, workload


def build(objective, rows):
    problem = pulp.LpProblem("bench", pulp.LpMinimize)
    variables = []
    for j in range(len(objective)):
        kind, lower, upper = KINDS[j % len(KINDS)]
        category = {"B": pulp.LpBinary, "I": pulp.LpInteger, "R": pulp.LpContinuous}[kind]
        variables.append(pulp.LpVariable(name(j), None if lower == -float("inf") else lower,
                                         None if upper == float("inf") else upper, category))
    problem += pulp.LpAffineExpression(zip(variables, objective))
    for r, (columns, coefficients, sense, rhs) in enumerate(rows):
        lhs = pulp.LpAffineExpression(zip((variables[j] for j in columns), coefficients))
        problem += (lhs <= rhs if sense == "<=" else lhs >= rhs if sense == ">=" else lhs == rhs), row_name(r)
    return problem


def main():
    work = Path(sys.argv[1])
    problem = build(*workload())
    result = {}
    for label, write in (("lp", problem.writeLP), ("mps", problem.writeMPS)):
        path = work / f"pulp.{label}"
        result[f"{label}_file"], _ = best(lambda: write(str(path)))
        result[f"{label}_bytes"] = os.path.getsize(path)
    report(result)


if __name__ == "__main__":
    main()
