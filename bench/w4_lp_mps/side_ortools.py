"""OR-Tools' side: its linear model builder exports LP and MPS text (written
to the file inside the timed call) and imports MPS files (its LP import takes
none of these files)."""

import os
import sys
from pathlib import Path

from ortools.linear_solver.python import model_builder as mb

from common import KINDS, best, name, report, row_name, workload


def build(objective, rows):
    m = mb.Model()
    variables = [m.new_var(lb, ub, kind != "R", name(j))
                 for j, (kind, lb, ub) in ((j, KINDS[j % len(KINDS)]) for j in range(len(objective)))]
    m.minimize(mb.LinearExpr.weighted_sum(variables, objective))
    for r, (columns, coefficients, sense, rhs) in enumerate(rows):
        lhs = mb.LinearExpr.weighted_sum([variables[j] for j in columns], coefficients)
        m.add(lhs <= rhs if sense == "<=" else lhs >= rhs if sense == ">=" else lhs == rhs, row_name(r))
    return m


def write(path, text):
    path.write_text(text)


def read(path, importer):
    m = mb.Model()
    assert importer(m, str(path))
    return m


def main():
    work = Path(sys.argv[1])
    m = build(*workload())
    result = {}
    for label, export, importer in (("lp", m.export_to_lp_string, None),
                                    ("mps", m.export_to_mps_string, mb.Model.import_from_mps_file)):
        path = work / f"ortools.{label}"
        result[f"{label}_file"], _ = best(lambda: write(path, export(False)))
        result[f"{label}_bytes"] = os.path.getsize(path)
        if importer:
            result[f"{label}_read"], _ = best(lambda: read(path, importer))
    report(result)


if __name__ == "__main__":
    main()
