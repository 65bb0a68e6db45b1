"""MPS text through PyMpsTranslator: the reader's sections, model building, the writer's text, round trips."""

import math

import pytest

from _ov import (PyEnvironment, PyIllegalConstraintNameError, PyModel, PyMpsTranslator, PySense, PyTranslationError,
                 PyUnbounded, PyVariableNamesError, PyVariableNotExistingError, PyVtype)
from model_forms import canonical, generated_model

INF = math.inf
R, I = False, True  # the integrality of a canonical column
HEAD = "ROWS\n N obj\n L c\nCOLUMNS\n x obj 1\n"


def read(text):
    return PyMpsTranslator.to_ov(text)


@pytest.mark.parametrize("text, expected", [
    ("* comment\n\nname  my model\nrows\n N obj\r\n  * x\nColumns\n x obj 1\nendata\n x y z",
     {"linear": {"x": 1.0}}),
    ("ROWS\n N obj\nCOLUMNS\n name1 obj 1\n x obj 1\nENDATA", {"linear": {"name1": 1.0, "x": 1.0}}),
    ("COLUMNS\n x obj 1\nRHS\n R obj 2\nROWS\n N obj\nENDATA", {"linear": {"x": 1.0}, "offset": -2.0}),
    ("OBJSENSE MAX\nROWS\n N obj\nENDATA", {"sense": "max"}),
    ("OBJSENSE\n    MAX\nROWS\n N obj\nENDATA", {"sense": "max"}),
    ("OBJSENSE max\n max\nROWS\n N obj\nENDATA", {"sense": "max"}),
    ("OBJSENSE MAX\n whatever\nROWS\n N obj\nENDATA", {"sense": "max"}),
    ("OBJSENSE\n MAX\n MIN\nROWS\n N obj\nENDATA", {"sense": "min"}),
    ("ROWS\n LE c\n N obj\nENDATA", {"rows": [([], (-INF, 0.0))]}),
    (HEAD + " x c 2 obj 4\n x c 3 extra\n x d 4\nRHS\n R c 5\n R d 6\nENDATA",
     {"linear": {"x": 4.0}, "rows": [([("x", 3.0)], (-INF, 5.0))]}),
    ("ROWS\n N obj\nCOLUMNS\n m 'MARKER' 'INTORG'\n x obj 1\n m 'MARKER' 'INTEND'\n y obj 1\nENDATA",
     {"columns": {"x": (I, 0.0, 1.0), "y": (R, 0.0, INF)}}),
    ("ROWS\n N obj\nCOLUMNS\n m MARKER INTORG\n x obj 1\n y obj 1\n z obj 1\n m MARKER INTEND\n"
     "BOUNDS\n UP b x 10\n UP b y 1\n MI b z\nENDATA",
     {"columns": {"x": (I, 0.0, 10.0), "y": (I, 0.0, 1.0), "z": (I, -INF, INF)}}),
    (HEAD + "BOUNDS\n UP b x -5\nENDATA", {"columns": {"x": (R, 0.0, -5.0)}}),
    (HEAD + "BOUNDS\n MI b x\n UP b x -5\nENDATA", {"columns": {"x": (R, -INF, -5.0)}}),
    (HEAD + "BOUNDS\n UP b x 3\n PL b x\nENDATA", {"columns": {"x": (R, 0.0, INF)}}),
    (HEAD + "BOUNDS\n FR b x 7\nENDATA", {"columns": {"x": (R, -INF, INF)}}),
    (HEAD + "BOUNDS\n lo b x -1e+2\n UP b x +Infinity\nENDATA", {"columns": {"x": (R, -100.0, INF)}}),
    (HEAD + "BOUNDS\n FX b x 2.5\nENDATA", {"columns": {"x": (R, 2.5, 2.5)}}),
    (HEAD + "BOUNDS\n BV b x\n MI b x\nENDATA", {"columns": {"x": (I, 0.0, 1.0)}}),
    (HEAD + "BOUNDS\n LI b x -inf\n UI b x 4\nENDATA", {"columns": {"x": (I, -INF, 4.0)}}),
    ("ROWS\n N obj\nRHS\n R obj 2\nENDATA", {"columns": {}, "offset": -2.0}),
    ("ROWS\n N obj\nCOLUMNS\n x obj 1\n y obj 1\nQUADOBJ\n x x 4\n x y 3\n y x 3\nENDATA",
     {"products": {("x", "x"): 2.0, ("x", "y"): 6.0}}),
    (HEAD + " x c 1\nQCMATRIX c\n x x 4\nQCMATRIX d\n x x 1\nENDATA", {"rows": [([("x", 1.0), ("x*x", 4.0)], (-INF, 0.0))]}),
    (HEAD + "ENDATA\nBOUNDS\n UP b x 4\nENDATA\n ignored line", {"columns": {"x": (R, 0.0, 4.0)}}),
    ("\ufeffNAME bom\n" + HEAD + "ENDATA", {"linear": {"x": 1.0}}),
])
def test_reading(text, expected):
    form = canonical(read(text))
    assert {key: form[key] for key in expected} == expected


@pytest.mark.parametrize("text, name", [
    ("NAME\nROWS\n N obj\nENDATA", "unnamed"),
    ("NAME a\nNAME my model\nROWS\n N obj\nENDATA", "my model"),
])
def test_model_name(text, name):
    assert read(text).name == name


def test_variables_are_created_in_byte_order_of_their_names():
    m = read("ROWS\n N obj\nCOLUMNS\n b obj 1\n B obj 1\n a obj 1\nENDATA")
    assert [v.name for v in m.environment.variables()] == ["B", "a", "b"]


@pytest.mark.parametrize("text, message", [
    ("x\nROWS\n N obj\nENDATA", "Unexpected content before first section: x"),
    ("OBJSENSE\n MAXIMUM\nROWS\n N obj\nENDATA", "Unexpected sense: MAXIMUM"),
    ("ROWS\n X c\nENDATA", "Invalid row type 'X'"),
    ("ROWS\n N\nENDATA", "Invalid ROWS line: N"),
    ("ROWS\n N obj\nCOLUMNS\n x obj\nENDATA", "Invalid COLUMNS line: x obj"),
    ("ROWS\n N obj\nCOLUMNS\n x obj 1,5\nENDATA", "Invalid coefficient: 1,5"),
    ("ROWS\n N obj\nCOLUMNS\n x obj nan\nENDATA", "Invalid coefficient: nan"),
    ("ROWS\n N obj\nCOLUMNS\n x obj -inf\nENDATA", "Invalid coefficient: -inf"),
    ("ROWS\n N obj\nCOLUMNS\n x obj 1 c 1.2.3\nENDATA", "Invalid coefficient: 1.2.3"),
    (HEAD + "RHS\n R c\nENDATA", "Invalid RHS line: R c"),
    (HEAD + "RHS\n R c NaN\nENDATA", "Invalid RHS value: NaN"),
    (HEAD + "RHS\n R c 1\nRANGES\n R c 2\nENDATA", "Invalid RHS line: RANGES"),
    (HEAD + "RANGES\n R c 2\nENDATA", "Unsupported section: RANGES"),
    (HEAD + "BOUNDS\n UP b\nENDATA", "Invalid BOUNDS line: UP b"),
    (HEAD + "BOUNDS\n XX b x\nENDATA", "Invalid bound type: XX"),
    (HEAD + "BOUNDS\n LO b x\nENDATA", "Missing value for LO bound: LO b x"),
    (HEAD + "BOUNDS\n UI b x\nENDATA", "Missing value for UI bound: UI b x"),
    (HEAD + "BOUNDS\n UP b x one\nENDATA", "Invalid bound value: one"),
    (HEAD + "BOUNDS\n LO b x inf\nENDATA", "Invalid bound value: inf"),
    (HEAD + "BOUNDS\n UP b x -inf\nENDATA", "Invalid bound value: -inf"),
    (HEAD + "BOUNDS\n UP b x nan\nENDATA", "Invalid bound value: nan"),
    (HEAD + "QCMATRIX\nENDATA", "QCMATRIX section requires constraint name"),
    (HEAD + "QUADOBJ\n x x\nENDATA", "Invalid quadratic line (expected 3 parts): x x"),
    (HEAD + "QUADOBJ\n x x inf\nENDATA", "Invalid quadratic coefficient: inf"),
    ("ROWS\n L c\nENDATA", "No objective row found in MPS file"),
    ("", "No objective row found in MPS file"),
    (HEAD + "BOUNDS\n BV b x\n UP b x 2\nENDATA", "Invalid upper bound for binary variable 'x'. Is 2, expected 1"),
    ("ROWS\n N obj\nCOLUMNS\n m MARKER INTORG\n x obj 1\n m MARKER INTEND\nBOUNDS\n LO b x 0.5\nENDATA",
     "Invalid bound for integer variable 'x'. Is 0.5, expected integer"),
])
def test_reading_errors(text, message):
    with pytest.raises(PyTranslationError) as err:
        read(text)
    assert str(err.value) == "translation error: " + message


@pytest.mark.parametrize("text, error", [
    (HEAD + "QUADOBJ\n x z 1\nENDATA", PyVariableNotExistingError),
    ("ROWS\n N obj\nCOLUMNS\n 1x obj 1\nENDATA", PyVariableNamesError),
    ("ROWS\n N obj\n L inflow\nCOLUMNS\n x inflow 1\nENDATA", PyIllegalConstraintNameError),
])
def test_core_errors_pass_through(text, error):
    with pytest.raises(error):
        read(text)


# ---- the writer ----

def test_the_worked_example():
    m = PyModel("demo", PySense.Min, PyEnvironment())
    x = m.add_variable("x", PyVtype.Binary)
    n = m.add_variable("n", PyVtype.Integer, 0, 10)
    y = m.add_variable("y", PyVtype.Real)
    m.set_objective(x + 3 * n + 2.5 * y + 1.5 * x * n + 4)
    m.add_constraint(x + 2 * n + y <= 8, "cap")
    assert PyMpsTranslator.from_ov(m) == "\n".join([
        "NAME          demo",
        "OBJSENSE",
        " MIN",
        "ROWS",
        " N  OBJ",
        " L  cap",
        "COLUMNS",
        "    MARK0000  'MARKER'                 'INTORG'",
        "    n  OBJ  3.0",
        "    n  cap  2.0",
        "    MARK0000  'MARKER'                 'INTEND'",
        "    x  OBJ  1.0",
        "    x  cap  1.0",
        "    y  OBJ  2.5",
        "    y  cap  1.0",
        "RHS",
        "    RHS1      cap  8.0",
        "    RHS1      OBJ  -4.0",
        "BOUNDS",
        " BV BND1      x",
        " LI BND1      n  0.0",
        " UI BND1      n  10.0",
        "QUADOBJ",
        "    x  n  1.5",
        "ENDATA",
    ])


def written(build):
    """The MPS text of a model over reals y, z and integer n, as lines."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    v = {"y": m.add_variable("y", PyVtype.Real), "z": m.add_variable("z", PyVtype.Real),
         "n": m.add_variable("n", PyVtype.Integer, PyUnbounded, 7)}
    build(m, v)
    return PyMpsTranslator.from_ov(m).split("\n")


@pytest.mark.parametrize("build, expected", [
    (lambda m, v: m.add_constraint(2 * v["y"] * v["y"] + 3 * v["y"] * v["z"] >= 1, "q"),
     ["QCMATRIX   q", "    y  y  2.0", "    y  z  1.5", "    z  y  1.5"]),
    (lambda m, v: m.set_objective(2 * v["y"] * v["y"] + 3 * v["y"] * v["z"]),
     ["QUADOBJ", "    y  y  4.0", "    y  z  3.0"]),
    (lambda m, v: m.set_objective(v["y"] * v["z"]), ["    y  OBJ  0.0", "    z  OBJ  0.0"]),
    (lambda m, v: m.set_objective(0.1 * v["y"] + 1e-7 * v["z"] + 1e-20 * v["n"]),
     ["    y  OBJ  0.1", "    z  OBJ  0.0000001", "    n  OBJ  0.00000000000000000001"]),
    (lambda m, v: m.set_objective(v["n"] - v["y"]), [" MI BND1      n", " UI BND1      n  7.0", "    y  OBJ  -1.0"]),
    (lambda m, v: m.set_objective(v["y"] - 1.5), ["    RHS1      OBJ  1.5"]),
    (lambda m, v: m.add_constraint(v["y"] <= 0, "c1"), ["    RHS1      c1  0.0"]),
    (lambda m, v: m.add_constraint(v["y"] <= 0, "OBJ"), [" N  OBJ1", " L  OBJ"]),
])
def test_writer_lines(build, expected):
    lines = written(build)
    assert all(line in lines for line in expected), lines


@pytest.mark.parametrize("more", [0, 300])  # 300: enough columns for the sort by name heads
def test_writer_columns_in_byte_order_of_names(more):
    # Names that agree on their first eight bytes or end within them.
    names = ["abcdefgh_", "x10", "abcdefgh", "x2", "abcdefgg", "abcdefghi", "B", "x1", "abcdefgh.", "b"]
    names += [f"abcdefgh{i}" for i in range(more)] + [f"y{i * 7919 % 1000}" for i in range(more)]
    m = PyModel("m", PySense.Min, PyEnvironment())
    m.set_objective(sum((m.add_variable(name, PyVtype.Real) for name in names), 0.0))
    lines = PyMpsTranslator.from_ov(m).split("\n")
    columns = [line.split()[0] for line in lines[lines.index("COLUMNS") + 1:lines.index("RHS")]]
    assert columns == sorted(names)


@pytest.mark.parametrize("build, message", [
    (lambda m, v: m.add_variable("s", PyVtype.Spin), "MPS files cannot contain variables of type Spin"),
    (lambda m, v: m.set_objective(v["y"] * v["z"] * v["n"]), "MPS files cannot contain higher-order objective terms"),
    (lambda m, v: m.add_constraint(v["y"] * v["z"] * v["n"] <= 1, "c"),
     "MPS files cannot contain higher-order constraint terms"),
    (lambda m, v: m.set_objective(m.add_variable("r", PyVtype.Real, math.inf)),
     "MPS files cannot contain a lower bound of inf or an upper bound of -inf: variable r"),
    (lambda m, v: m.set_objective(m.add_variable("r", PyVtype.Real, -math.inf, -math.inf)),
     "MPS files cannot contain a lower bound of inf or an upper bound of -inf: variable r"),
])
def test_writer_refusals(build, message):
    with pytest.raises(PyTranslationError) as err:
        written(build)
    assert str(err.value) == "translation error: " + message


# ---- round trips ----

@pytest.mark.parametrize("seed", range(1, 5))
def test_generated_models_read_back_equal(seed, tmp_path):
    m = generated_model(seed)
    back = read(PyMpsTranslator.from_ov(m))
    assert back.name == m.name and canonical(back) == canonical(m)
    path = tmp_path / "model.mps"
    PyMpsTranslator.from_ov(back, path)
    assert path.read_text() == PyMpsTranslator.from_ov(back)
    assert canonical(read(path)) == canonical(m)
