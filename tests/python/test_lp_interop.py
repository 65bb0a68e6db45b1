"""LP files read by us and by highspy give one model; each side reads what the other writes.

Left out: quadratic constraints (highspy refuses them) and magnitudes of 1e20 and more (highspy's infinity).
"""

import pytest

from _ov import PyLpTranslator
from model_forms import check_both_read_one_model

highspy = pytest.importorskip("highspy")

FILES = {
    "comments and names": """\\ Problem name: interop one
\\ a comment line
Maximize
 profit: 3 x.1 + 2 w#3 - x(1,2) + 4.5 \\ a trailing comment
Subject To
 c1: x.1 + w#3
   + x(1,2) <= 10
 c2: x.1 - w#3 >= -2
 c3: 2 x.1 + x(1,2) = 4
 c4: w#3 < 7
 c5: x(1,2) > 1
End
""",
    "bounds": """Minimize
 obj: a + b + c + d + e
Subject To
 r: a + b + c + d + e >= 1
Bounds
 a free
 -inf <= b <= 5
 c <= -2
 -3 <= d <= 8.25
 e >= 1.5
End
""",
    "numbers and halves": """Minimize
 obj: 1e-06 x + 2.5E+3 y + [ 2 x * y + 3 x ^ 2 + y ^ 2 ] / 2 + 7
Subject To
 c: 1.5e2 x + 0.000001 y <= 1e5
Bounds
 x <= 100
End
""",
    "integers": """Minimize
 obj: x + 2 y + 3 z + u
Subject To
 c: x + y + z + u >= 2
Bounds
 0 <= y <= 9
 -4 <= u <= 4
Generals
 y u
Binaries
 x z
End
""",
    "highspy style": """\\ written in the style highspy uses
min
 obj: +1 x +2 y -1 z + [ +2 x * y ]/2
st
 c1: +1 x +1 y +1 z <= +4
 c2: +1 x -1 y >= -1
bounds
 y <= 3
 z free
bin
 x
gen
 y
semi
end
""",
}


# highspy writes a lone lower bound value first ("1.5 <= e"), where the name must stand first.
THEIRS_REFUSED = {"bounds": "invalid bound value 'e': 1.5 <= e"}


@pytest.mark.parametrize("name", FILES)
def test_both_read_one_model(name, tmp_path):
    check_both_read_one_model(PyLpTranslator, ".lp", FILES[name], tmp_path, THEIRS_REFUSED.get(name))
