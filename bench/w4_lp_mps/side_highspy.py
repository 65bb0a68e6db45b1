"""highspy's side: writeModel and readModel of LP and MPS files; with --check, our files read and compared."""

import os
import sys
from pathlib import Path

import highspy
import numpy as np

from common import KINDS, best, coefficient_pairs, differences, name, report, row_name, workload


def highs():
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    return h


def build(objective, rows):
    lp = highspy.HighsLp()
    n, m = len(objective), len(rows)
    lp.num_col_, lp.num_row_ = n, m
    lp.col_cost_ = np.array(objective)
    lp.col_lower_ = np.array([KINDS[j % len(KINDS)][1] for j in range(n)])
    lp.col_upper_ = np.array([KINDS[j % len(KINDS)][2] for j in range(n)])
    lp.integrality_ = [highspy.HighsVarType.kContinuous if KINDS[j % len(KINDS)][0] == "R"
                       else highspy.HighsVarType.kInteger for j in range(n)]
    inf = highspy.kHighsInf
    lp.row_lower_ = np.array([-inf if s == "<=" else rhs for _, _, s, rhs in rows])
    lp.row_upper_ = np.array([inf if s == ">=" else rhs for _, _, s, rhs in rows])
    lp.a_matrix_.format_ = highspy.MatrixFormat.kRowwise
    lp.a_matrix_.start_ = np.arange(0, 5 * m + 1, 5, dtype=np.int32)
    lp.a_matrix_.index_ = np.array([j for columns, _, _, _ in rows for j in columns], dtype=np.int32)
    lp.a_matrix_.value_ = np.array([c for _, coefficients, _, _ in rows for c in coefficients])
    lp.col_names_ = [name(j) for j in range(n)]
    lp.row_names_ = [row_name(r) for r in range(m)]
    h = highs()
    h.passModel(lp)
    return h


def coefficients(h):
    lp = h.getLp()
    names = list(lp.col_names_)
    objective = dict(zip(names, list(lp.col_cost_)))
    a = lp.a_matrix_
    # Each attribute access copies the whole array: take them once.
    start, index, value = list(a.start_), list(a.index_), list(a.value_)
    row_names = list(lp.row_names_)
    rows = {r: {} for r in row_names}
    for j, n in enumerate(names):
        for k in range(start[j], start[j + 1]):
            rows[row_names[index[k]]][n] = value[k]
    return objective, rows


def read(path):
    h = highs()
    assert h.readModel(str(path)) == highspy.HighsStatus.kOk
    return h


def main():
    work = Path(sys.argv[1])
    objective, rows = workload()
    result = {}
    if "--check" in sys.argv:
        for label in ("lp", "mps"):
            pairs = coefficient_pairs(objective, rows, *coefficients(read(work / f"ov.{label}")))
            result[f"ov_{label}_mismatches"], _ = differences(pairs)
        report(result)
        return
    h = build(objective, rows)
    for label in ("lp", "mps"):
        path = work / f"highspy.{label}"
        result[f"{label}_file"], _ = best(lambda: h.writeModel(str(path)))
        result[f"{label}_bytes"] = os.path.getsize(path)
        result[f"{label}_read"], _ = best(lambda: read(path))
    report(result)


if __name__ == "__main__":
    main()
