"""Free-format MPS files read by us and by highspy give one model; each side reads what the other writes.

Left out: RANGES and the other sections our reader refuses, OBJSENSE MAXIMIZE on the header line (highspy
reads Min), columns that only quadratic entries name (our reader refuses them), QCMATRIX (highspy refuses
quadratic constraints in LP form) and magnitudes of 1e20 and more (highspy's infinity).
"""

import pytest

from _ov import PyMpsTranslator
from model_forms import check_both_read_one_model

highspy = pytest.importorskip("highspy")

FILES = {
    "rows, columns and rhs": """* a comment
NAME          interop
OBJSENSE
    MAX
ROWS
 N  obj
 L  lim
 G  low
 E  fix
COLUMNS
    x         obj       3          lim       1
    x         low       1
    y         obj       2          lim       1
    y         fix       2.5e0
    z         obj       -1.5       fix       1
RHS
    rhs       lim       10         low       -2
    rhs       fix       4
    rhs       obj       -7.25
ENDATA
""",
    "bounds": """NAME bounds
ROWS
 N obj
 G r
COLUMNS
    a  obj  1  r  1
    b  obj  1  r  1
    c  obj  1  r  1
    d  obj  1  r  1
    e  obj  1  r  1
    f  obj  1  r  1
RHS
    rhs  r  1
BOUNDS
 UP bnd a -5
 MI bnd b
 UP bnd b -5
 FR bnd c
 MI bnd d
 PL bnd e
 LO bnd f -3
 UP bnd f 8.25
ENDATA
""",
    "integers": """NAME integers
ROWS
 N obj
 L c
COLUMNS
    MARKER  'MARKER'  'INTORG'
    i  obj  1  c  1
    j  obj  2  c  1
    MARKER  'MARKER'  'INTEND'
    k  obj  3  c  1
    l  obj  1  c  1
    m  obj  1  c  1
    n  obj  1  c  1
RHS
    rhs  c  20
BOUNDS
 UP bnd j 7
 BV bnd k
 LI bnd l -4
 UI bnd m 9
 UI bnd n 1
ENDATA
""",
    "quadratic objective": """NAME quad
ROWS
 N obj
 L c
COLUMNS
    x  obj  1  c  1
    y  obj  2  c  1
RHS
    rhs  c  4
QUADOBJ
    x  x  4
    x  y  3
    y  y  1e-1
ENDATA
""",
}


@pytest.mark.parametrize("name", FILES)
def test_both_read_one_model(name, tmp_path):
    check_both_read_one_model(PyMpsTranslator, ".mps", FILES[name], tmp_path)
