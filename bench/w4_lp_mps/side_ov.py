"""Our side: from_ov to a string and to a file, to_ov of the file, for LP and MPS; then the peers' files read."""

import os
import sys
from pathlib import Path

from _ov import PyEnvironment, PyLpTranslator, PyModel, PyMpsTranslator, PySense, PyUnbounded, PyVtype, quicksum
from common import KINDS, best, coefficient_pairs, differences, name, report, row_name, workload

VTYPES = {"B": PyVtype.Binary, "I": PyVtype.Integer, "R": PyVtype.Real}


def build(objective, rows):
    m = PyModel("bench", PySense.Min, PyEnvironment())
    variables = []
    for j in range(len(objective)):
        kind, lower, upper = KINDS[j % len(KINDS)]
        if kind == "B":
            variables.append(m.add_variable(name(j), PyVtype.Binary))
        else:
            variables.append(m.add_variable(name(j), VTYPES[kind], PyUnbounded if lower == -float("inf") else lower,
                                            PyUnbounded if upper == float("inf") else upper))
    m.set_objective(quicksum(c * v for c, v in zip(objective, variables)))
    for r, (columns, coefficients, sense, rhs) in enumerate(rows):
        lhs = quicksum(c * variables[j] for j, c in zip(columns, coefficients))
        m.add_constraint(lhs <= rhs if sense == "<=" else lhs >= rhs if sense == ">=" else lhs == rhs, row_name(r))
    return m


def coefficients(model):
    objective = {term.var.name: c for term, c in model.objective.items() if hasattr(term, "var")}
    rows = {n: {term.var.name: c for term, c in con.lhs.items() if hasattr(term, "var")}
            for n, con in model.constraints}
    return objective, rows


def main():
    work = Path(sys.argv[1])
    objective, rows = workload()
    model = build(objective, rows)
    result = {"coefficients": len(objective) + sum(len(columns) for columns, *_ in rows)}
    for label, translator in (("lp", PyLpTranslator), ("mps", PyMpsTranslator)):
        path = work / f"ov.{label}"
        result[f"{label}_string"], text = best(lambda: translator.from_ov(model))
        result[f"{label}_file"], _ = best(lambda: translator.from_ov(model, path))
        result[f"{label}_bytes"] = os.path.getsize(path)
        result[f"{label}_read"], back = best(lambda: translator.to_ov(path))
        result[f"{label}_self_mismatches"], _ = differences(coefficient_pairs(objective, rows, *coefficients(back)))
    for peer in ("highspy", "pulp", "mip", "ortools"):
        for label, translator in (("lp", PyLpTranslator), ("mps", PyMpsTranslator)):
            path = work / f"{peer}.{label}"
            if not path.exists():
                continue
            try:
                read = coefficients(translator.to_ov(path))
            except Exception as err:  # a peer's file we cannot read is a finding, not a crash
                result[f"{peer}_{label}_mismatches"] = f"{type(err).__name__}: {err}"[:200]
                continue
            differ, digits = differences(coefficient_pairs(objective, rows, *read))
            del read  # two files' coefficients held at once would raise the peak the table shows
            result[f"{peer}_{label}_mismatches"] = differ
            if differ:
                result[f"{peer}_{label}_digits"] = digits
    report(result)


if __name__ == "__main__":
    main()
