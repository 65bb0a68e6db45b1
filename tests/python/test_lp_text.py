"""LP text through PyLpTranslator: the term grammar, the reader's sections, the writer's text, round trips."""

import math

import pytest

from _ov import (PyDuplicateConstraintNameError, PyEnvironment, PyLpTranslator, PyModel, PySense,
                 PyTranslationError, PyUnbounded, PyVtype)
from model_forms import HEADER_WORDS, canonical, generated_model, terms

INF = math.inf
R, I = False, True  # the integrality of a canonical column


def read(text):
    return PyLpTranslator.to_ov(text)


def translation_error(text):
    with pytest.raises(PyTranslationError) as err:
        read(text)
    return str(err.value).removeprefix("translation error: ")


# ---- terms of an expression (the objective's text) ----

@pytest.mark.parametrize("text, expected", [
    ("x + y", {("x",): 1.0, ("y",): 1.0}),
    ("2 x - 3 y + 4", {("x",): 2.0, ("y",): -3.0, (): 4.0}),
    ("-x", {("x",): -1.0}),
    ("2 3 x", {("x",): 6.0}),
    ("2 * 3 * x", {("x",): 6.0}),
    ("2 ^ 3 x", {("x",): 8.0}),
    ("4 ^ 0.5", {(): 2.0}),
    ("x ^ 2", {("x", "x"): 1.0}),
    ("x ^ 2.0", {("x", "x"): 1.0}),
    ("[ 2 x * y ] / 2", {("x", "y"): 1.0}),
    ("[ x ]/2", {("x",): 0.5}),
    ("[ x ^ 2 ]", {("x", "x"): 1.0}),
    ("[ x + [ y ] / 2", {("x",): 0.5, ("y",): 0.5}),  # groups do not nest
    ("(x + y) z", {("x", "z"): 1.0, ("y", "z"): 1.0}),
    ("(x (y + z) + w) v", {("v", "x", "y"): 1.0, ("v", "x", "z"): 1.0, ("v", "w"): 1.0}),
    ("x - - y", {("x",): 1.0, ("y",): 1.0}),
    ("e1", {("e1",): 1.0}),
    ("1e5", {(): 100000.0}),
    ("1e-06 x + 1E+2 y", {("x",): 1e-06, ("y",): 100.0}),
    ("1e x", {("e", "x"): 1.0}),
    ("3 .5 1. x", {("x",): 1.5}),
    ("x.1 + x(1,2) + w#3", {("x.1",): 1.0, ("x(1,2)",): 1.0, ("w#3",): 1.0}),
    ("2 x(1", {("x",): 2.0}),  # an open "(" is cut back and opens a group
    ("", {}),
])
def test_terms(text, expected):
    assert terms(read(f"Minimize\n {text}\nEnd").objective) == expected


@pytest.mark.parametrize("text, message", [
    ("x ^ 3", "LP files do not support powering a variable with a power != 2.0, is '3' a number after the "
              "caret (^) symbol"),
    ("x ^ 2.5", "LP files do not support powering a variable with a power != 2.0, is '2.5' a number after the "
                "caret (^) symbol"),
    ("x ^ y", "expected a number after the caret (^) symbol"),
    ("x ^", "expected a number after the caret (^) symbol"),
    ("(x + y) ^ 2", "a caret (^) symbol must follow a number or a variable"),
    ("^ 2 x", "a caret (^) symbol must follow a number or a variable"),
    ("x\ty", "Unexpected character: \t"),
    ("x/2", "Unexpected character: /"),
    ("[ x ] / 20", "Unexpected character: /"),
    ("1.2.3 x", "Invalid number: 1.2.3"),
    ("[ x - 1.2.3 ]", "Invalid number: 1.2.3"),
    ("x -", "expression ends in an operator: -"),
    ("x + (y *) z", "expression ends in an operator: *"),
])
def test_term_errors(text, message):
    assert translation_error(f"Minimize\n obj: {text}\nEnd") == message


def test_a_run_of_brackets_nests_as_deep_as_it_is_long():
    # "[" opens a group up to the next "]", so each one of a run opens a group
    # inside the one before: refused past 200 however long the run.
    run = "[" * 100_000
    for text in (f"Minimize\n obj: {run} x\nEnd", f"Minimize\n obj: {run} x ] / 2 + y\nEnd",
                 f"Minimize\n obj: x\nSubject To\n c: {run} x <= 1\nEnd"):
        assert translation_error(text) == "parentheses nested more than 200 deep"


# ---- sections ----

def columns(**kinds):
    return {"columns": kinds}


@pytest.mark.parametrize("text, expected", [
    ("", {"columns": {}, "sense": "min", "rows": []}),
    ("\\ a comment\n\n", {"columns": {}}),
    ("MAXIMIZE\nSUBJECT TO\nEnd", {"sense": "max"}),
    ("Minimize\nMaximize\n x\nEnd", {"sense": "max", "linear": {"x": 1.0}}),
    ("Minimize\n x\nEnd\nSOS\n garbage", {"linear": {"x": 1.0}}),
    ("Minimize\n obj: x\nSubject To\n c1: x + y\n + z <= 3\nEnd",
     {"rows": [([("x", 1.0), ("y", 1.0), ("z", 1.0)], (-INF, 3.0))]}),
    ("Minimize\n x\nSubject To\n c: x + 2 >= 1\n d: y = -0.5\nEnd",
     {"rows": [([("x", 1.0)], (-1.0, INF)), ([("y", 1.0)], (-0.5, -0.5))]}),
    ("Minimize\n x\nBounds\n x <= 5\n x >= 1\nEnd", columns(x=(R, 1.0, 5.0))),
    ("Minimize\n x\nBounds\n x <= 5\n 0 <= x <= 3\nEnd", columns(x=(R, 0.0, 3.0))),
    ("Minimize\n x\nBounds\n x = 2\nEnd", columns(x=(R, 2.0, 2.0))),
    ("Minimize\n x\nBounds\n x <= 5\n x free\nEnd", columns(x=(R, -INF, INF))),
    ("Minimize\n freedom\nBounds\n freedom <= 5\nEnd", columns(freedom=(R, 0.0, 5.0))),
    ("Minimize\n x\nBounds\n -inf <= x <= 5\nEnd", columns(x=(R, -INF, 5.0))),
    ("Minimize\n x\nBounds\n x >= -Infinity\nEnd", columns(x=(R, -INF, INF))),
    ("Minimize\n x\nBounds\n x <= -2\nEnd", columns(x=(R, 0.0, -2.0))),
    ("Minimize\n b\nGenerals\n b\nBinaries\n b\nBounds\n 0 <= b <= 1\nEnd", columns(b=(I, 0.0, 1.0))),
    ("Minimize\n g\nGenerals\n g\nBounds\n -5 <= g <= 3\nEnd", columns(g=(I, -5.0, 3.0))),
    ("Bounds\n only_bound <= 3\nGenerals\n only_gen\nBinaries\n only_bin\nEnd",
     columns(only_bin=(I, 0.0, 1.0), only_bound=(R, 0.0, 3.0), only_gen=(I, 0.0, INF))),
    ("Minimize\n x\nsemi\nEnd", columns(x=(R, 0.0, INF))),
    ("Minimize\n x\n\ufb06\n c: x >= 1\nEnd", {"rows": [([("x", 1.0)], (1.0, INF))]}),
    ("min\n obj: +1 x\nst\n c: x >= 1\nbin\n y\ngen\n z\nsemi\nend",
     {"columns": {"x": (R, 0.0, INF), "y": (I, 0.0, 1.0), "z": (I, 0.0, INF)}, "linear": {"x": 1.0}}),
])
def test_sections(text, expected):
    form = canonical(read(text))
    assert {key: form[key] for key in expected} == expected


@pytest.mark.parametrize("text, name", [
    ("", "unnamed"),
    ("\\ Problem name: my model\nMinimize\nEnd", "my model"),
    ("\\ Problem name: a:b\nMinimize\nEnd", "a:b"),
    ("\\ PROBLEM NAME without colon\nMinimize\nEnd", "unnamed"),
])
def test_problem_name(text, name):
    assert read(text).name == name


def test_variables_are_created_in_byte_order_of_their_names():
    m = read("Minimize\n x2 + a + x10 + B + x1\nEnd")
    assert [v.name for v in m.environment.variables()] == ["B", "a", "x1", "x10", "x2"]


@pytest.mark.parametrize("text, message", [
    ("Minimize\n x\nSubject To\nc1:\n x >= 1\nEnd", "Unsupported section 'c1:'"),
    ("Minimize\nobj:\n x\nEnd", "Unsupported section 'obj:'"),
    ("Minimize\n x\nlazy constraints\nEnd", "Unsupported section 'lazy constraints'"),
    ("Minimize\n x\nsemi-continuous\n x\nEnd", "Unsupported section 'semi-continuous'"),
    ("Minimize\n x + y", "unexpected rest in LP file:  x + y"),
    ("Minimize\n obj: x\n obj2: y\nEnd", "Multiple objectives found in LP file. Only a single objective is supported."),
    ("Minimize\n x\nMinimize\n y\nEnd", "Multiple objectives found in LP file. Only a single objective is supported."),
    ("Minimize\n x\nSubject To\n c: x\nEnd", "No comparison operator found in constraint: c: x"),
    ("Minimize\n x\nSubject To\n x =< 3\nEnd", "Invalid RHS value '< 3' for constraint 'x =< 3'"),
    ("Minimize\n x\nSubject To\n 3 <= x\nEnd", "Invalid RHS value ' x' for constraint '3 <= x'"),
    ("Minimize\n x\nSubject To\n c: x <= nan\nEnd", "Invalid RHS value ' nan' for constraint 'c: x <= nan'"),
    ("Minimize\n x\nBounds\n 1 <= x <= 2 <= 3\nEnd",
     "invalid bounds with '4' parts, expected '2' or '3': 1 <= x <= 2 <= 3"),
    ("Minimize\n x\nBounds\n x >= 1 >= 0\nEnd", "invalid bounds with '3' parts, expected '2': x >= 1 >= 0"),
    ("Minimize\n x\nBounds\n x\nEnd", "unexpected bounds entry: x"),
    ("Minimize\n x\nBounds\n x >= abc\nEnd", "invalid bound value 'abc': x >= abc"),
    ("Minimize\n x\nBounds\n x >= inf\nEnd", "invalid bound value 'inf': x >= inf"),
    ("Minimize\n x\nBounds\n x <= -inf\nEnd", "invalid bound value '-inf': x <= -inf"),
    ("Minimize\n x\nBounds\n x <= NaN\nEnd", "invalid bound value 'NaN': x <= NaN"),
    # The name stands first in a one-sided bound.
    ("Minimize\n x\nBounds\n 5 <= x\nEnd", "invalid bound value 'x': 5 <= x"),
    ("Minimize\n x\nBounds\n 9 >= x\nEnd", "invalid bound value 'x': 9 >= x"),
    ("Minimize\n x\nBounds\n -inf <= x\nEnd", "invalid bound value 'x': -inf <= x"),
    # A closing bracket that closes nothing would join the names around it.
    ("Minimize\n obj: 2 a)b + 3 y\nEnd", "unmatched closing bracket in expression: obj: 2 a)b + 3 y"),
    ("Minimize\n x + ] y\nEnd", "unmatched closing bracket in expression: x + ] y"),
    ("Minimize\n x\nSubject To\n c: 2 nc)1 >= 1\nEnd", "unmatched closing bracket in expression: c: 2 nc)1 >= 1"),
    ("Minimize\n b\nBinaries\n b\nBounds\n b <= 2\nEnd", "Invalid upper bound for binary variable 'b'. Is 2, expected 1"),
    ("Minimize\n b\nBinaries\n b\nBounds\n b >= -1\nEnd",
     "Invalid lower bound for binary variable 'b'. Is -1, expected 0"),
    ("Minimize\n g\nGenerals\n g\nBounds\n g <= 2.5\nEnd", "Invalid bound for variable 'g'. Is 2.5, expected integer"),
    ("Minimize\n g\nGenerals\n g\nBounds\n g >= -1.5\nEnd",
     "Invalid bound for variable 'g'. Is -1.5, expected integer"),
])
def test_section_errors(text, message):
    assert translation_error(text) == message


def test_core_errors_pass_through():
    with pytest.raises(PyDuplicateConstraintNameError):
        read("Minimize\n x\nSubject To\n c: x >= 1\n c: x <= 3\nEnd")


# ---- the writer ----

def demo_model():
    m = PyModel("demo", PySense.Min, PyEnvironment())
    x = m.add_variable("x", PyVtype.Binary)
    y = m.add_variable("y", PyVtype.Integer, 0, 10)
    z = m.add_variable("z", PyVtype.Real)
    m.set_objective(2 * x + 3 * y - z + 4 * x * y + 1.5)
    m.add_constraint(x + y + z <= 10, "c1")
    return m


def test_the_worked_example():
    assert PyLpTranslator.from_ov(demo_model()) == (
        "\\ Model demo\n"
        "\\ Problem name: demo\n"
        "\n"
        "Minimize\n"
        " [ 8 x * y ] / 2 + 2 x + 3 y - 1 z + 1.5\n"
        "Subject To\n"
        " c1: 1 x + 1 y + 1 z <= 10\n"
        "Bounds\n"
        " 0 <= y <= 10\n"
        " z >= 0\n"
        "Binaries\n"
        " x\n"
        "Generals\n"
        " y\n"
        "End")


def written(build):
    """The LP text of a model over one environment with binaries x, y, z and integer n."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    v = {name: m.add_variable(name) for name in ("x", "y", "z")}
    v["n"] = m.add_variable("n", PyVtype.Integer, -5, PyUnbounded)
    build(m, v)
    return PyLpTranslator.from_ov(m).split("\n")


@pytest.mark.parametrize("build, line, expected", [
    (lambda m, v: (m.set_objective(2 * v["x"]), m.add_constraint(v["y"] <= 1, "c")), 4, " 2 x + 0 y"),
    (lambda m, v: (m.set_objective(v["x"] * v["y"]), m.add_constraint(v["z"] <= 1, "c")), 4,
     " [ 2 x * y ] / 2 + + 0 z"),
    (lambda m, v: m.set_objective(1.5 + 0 * v["x"]), 4, " + 1.5"),
    (lambda m, v: m.set_objective(-2 + 0 * v["x"]), 4, " - 2"),
    (lambda m, v: m.set_objective(1e-7 * v["x"] - v["y"]), 4, " 0.0000001 x - 1 y"),
    (lambda m, v: m.add_constraint(v["x"] * v["y"] * 4 - 3 * v["z"] >= -2, "q"), 6, " q: [ 4 x * y ] - 3 z >= -2"),
    (lambda m, v: m.add_constraint(0 * v["x"] <= 5, "c2"), 6, " c2:  <= 5"),
    (lambda m, v: m.add_constraint(v["x"] == 5, "e"), 6, " e: 1 x = 5"),
    (lambda m, v: None, 8, " n >= -5"),
])
def test_writer_lines(build, line, expected):
    assert written(build)[line] == expected


@pytest.mark.parametrize("build, message", [
    (lambda m, v: m.set_objective(v["x"] * v["y"] * v["z"]),
     "cannot create an LP file from a model with higher order terms"),
    (lambda m, v: m.add_variable("s", PyVtype.Spin), "LP files cannot contain variables of type SPIN"),
    (lambda m, v: m.set_objective(math.nan * v["x"]),
     "cannot create an LP file from a model with a NaN or infinite coefficient or constant"),
    (lambda m, v: m.set_objective(v["x"] + math.inf),
     "cannot create an LP file from a model with a NaN or infinite coefficient or constant"),
    (lambda m, v: m.add_constraint(v["x"] <= math.nan, "c"),
     "cannot create an LP file from a model with a NaN right-hand side"),
    (lambda m, v: m.set_objective(m.add_variable("w)(")), "cannot create an LP file from a model with the variable "
                                                           "name \"w)(\""),
    (lambda m, v: m.add_constraint(v["x"] <= 1, "a:b"), "cannot create an LP file from a model with the "
                                                        "constraint name \"a:b\""),
    (lambda m, v: m.add_constraint(v["x"] <= 1, "c 1"), "LP files cannot contain constraint names with white "
                                                        "space: 'c 1'"),
    (lambda m, v: m.add_constraint(v["x"] <= 1, "c\t1"), "LP files cannot contain constraint names with white "
                                                         "space: 'c\t1'"),
    (lambda m, v: setattr(m, "name", "two\nlines"),
     "cannot create an LP file from a model whose name holds a line break"),
    (lambda m, v: m.add_variable("r", PyVtype.Real, math.inf),
     "cannot create an LP file from a model with a lower bound of inf or an upper bound of -inf: variable r"),
    (lambda m, v: m.add_variable("r", PyVtype.Real, 2, -math.inf),
     "cannot create an LP file from a model with a lower bound of inf or an upper bound of -inf: variable r"),
])
def test_writer_refusals(build, message):
    with pytest.raises(PyTranslationError) as err:
        written(build)
    assert str(err.value) == "translation error: " + message


# ---- round trips ----

@pytest.mark.parametrize("seed", range(1, 5))
def test_generated_models_read_back_equal(seed, tmp_path):
    m = generated_model(seed)
    text = PyLpTranslator.from_ov(m)
    back = read(text)
    assert back.name == m.name and canonical(back) == canonical(m)
    assert [name for name, _ in back.constraints] == [name for name, _ in m.constraints]
    path = tmp_path / "model.lp"
    PyLpTranslator.from_ov(back, path)
    assert path.read_text() == PyLpTranslator.from_ov(back)
    assert canonical(PyLpTranslator.to_ov(path)) == canonical(m)


@pytest.mark.parametrize("word", HEADER_WORDS)
@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Integer])
def test_a_list_name_that_reads_as_a_header_reads_back(word, vtype):
    m = PyModel("m", PySense.Min, PyEnvironment())
    m.set_objective(2 * m.add_variable(word, vtype))
    assert canonical(read(PyLpTranslator.from_ov(m))) == canonical(m)
