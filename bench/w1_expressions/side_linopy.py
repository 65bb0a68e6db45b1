"""linopy's side of W1: its expressions are labelled arrays, built from whole
variable arrays (there are no single-term operators to sum one by one)."""

import linopy
import pandas as pd
import xarray as xr


def version():
    return linopy.__version__


def _variables(data):
    m = linopy.Model()
    return m.add_variables(binary=True, coords=[pd.RangeIndex(data.n, name="i")], name="x")


def sum_vars(data):
    x = _variables(data)
    return lambda: x.sum()


def sum_products(data):
    x = _variables(data)
    c = xr.DataArray(data.coef, coords=[pd.RangeIndex(data.n, name="i")])
    return lambda: (c * x).sum()


LINES = {
    "A.arr": ("x.sum()", sum_vars),
    "B.arr": ("(c * x).sum()", sum_products),
}
