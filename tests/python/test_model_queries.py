import random

import pytest

from _ov import (PyCompressionError, PyCtype, PyDecodeError, PyDifferentEnvsError, PyEnvironment, PyModel,
                 PyModelSpecs, PySense, PySolution, PyVariable, PyVariableNotExistingError, PyVtype)
from support import Holder

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real
Eq, Ineq, Le, Ge = PyCtype.Equality, PyCtype.Inequality, PyCtype.LessEqual, PyCtype.GreaterEqual


@pytest.fixture
def model(env):
    return PyModel("m", PySense.Min, env)


def build(order=("x", "y", "n"), name="m", sense=PySense.Min, rhs=1, env=None):
    m = PyModel(name, sense, env or PyEnvironment())
    vs = {v: m.add_variable(v, I if v == "n" else B) for v in order}
    x, y, n = vs["x"], vs["y"], vs["n"]
    m.objective = 2 * x + x * y + 3
    m.add_constraint(x + n <= rhs, "cap")
    m.add_constraint(y - 1 == 0, "fix")
    return m


def test_used_variables_and_vtypes(model):
    assert (model.variables(), model.vtypes()) == ([], [])
    x, y, s, n = (model.add_variable(*a) for a in [("x",), ("y",), ("s", S), ("n", I)])
    model.add_variable("unused", R)
    model.objective = n + 0 * y + ~x * s
    model.add_constraint(y + x <= 1)
    assert [v.name for v in model.variables()] == ["n", "s", "x", "y"]
    assert model.vtypes() == [I, S, B]
    assert model.get_variable("unused").name == "unused"
    with pytest.raises(PyVariableNotExistingError) as err:
        model.get_variable("nope")
    assert str(err.value) == "variable does not exist: nope"
    with pytest.raises(TypeError) as err:
        model.get_variable(1)
    assert err.value.__notes__ == ["while processing 'name'"]


def test_hash():
    m = build()
    h = m.hash()
    assert 0 <= h < 2**64 and h == m.deep_clone().hash() == build().hash()
    assert hash(m) == (h - 2**64 if h >= 2**63 else h) or hash(m) == -2
    m._metadata["k"] = 1
    assert m.hash() == h
    assert build(rhs=2).hash() != h


@pytest.mark.parametrize("more, expected", [
    (0, 9890443432434604107),
    (150, 4977436324125394204),  # enough rows for the sort by name heads
])
def test_hash_orders_rows_by_name_bytes(more, expected):
    # Names that agree on their first eight bytes, end there, hold a NUL or
    # bytes past 0x7f: every order of adding them gives one hash.
    names = ["row", "row\x00", "rowsabc", "rowsabcd", "rowsabcd\x00", "rowsabcdA", "rowsabcd~", "rowsabcc\u00e9",
             "rows\u00e9", "rowz", "rowsabcdAA"]
    if more:
        names += [f"rowsabcd{i}" for i in range(more)] + [f"r{i}" for i in range(more)]
        names += [f"\u00e9{i}" for i in range(40)]

    def hashed(order):
        m = PyModel("m", PySense.Min, PyEnvironment())
        x = m.add_variable("x", I)
        for i in order:
            m.add_constraint(x <= i, names[i])
        return m.hash()
    shuffled = list(range(len(names)))
    random.Random(1).shuffle(shuffled)
    orders = [list(range(len(names))), list(reversed(range(len(names)))), shuffled]
    assert {hashed(order) for order in orders} == {expected}


def negated_objective(m, x):
    m.objective = x + 0.0
    m.objective *= -1  # its constant becomes -0.0, which encoding drops


@pytest.mark.parametrize("signed, plain", [
    (negated_objective, lambda m, x: setattr(m, "objective", -x)),
    (lambda m, x: m.add_constraint(x <= -0.0, "c"), lambda m, x: m.add_constraint(x <= 0.0, "c")),
    (lambda m, x: m.add_variable("r", PyVtype.Real, lower=-0.0, upper=5.0),
     lambda m, x: m.add_variable("r", PyVtype.Real, lower=0.0, upper=5.0)),
])
def test_signed_zeros_hash_as_zeros(signed, plain):
    models = [PyModel("m", PySense.Min, PyEnvironment()) for _ in range(2)]
    for build, m in zip((signed, plain), models):
        build(m, m.add_variable("x"))
    decoded = PyModel.decode(models[0].encode())
    assert decoded.equal_contents(models[0]) and models[0].equal_contents(models[1])
    assert decoded.hash() == models[0].hash() == models[1].hash()


def test_specs_of_a_model(model):
    empty = model.get_specs()
    assert str(empty) == ("ModelSpecs(sense=Minimize, vtype=, constraints=, max_degree=0, max_constraint_degree=0, "
                          "max_num_variables=0)")
    assert (empty.vtypes, empty.constraints, empty.sense) == ([], [], PySense.Min)
    m = build()
    specs = m.get_specs()
    assert (specs.sense, specs.vtypes, specs.constraints) == (PySense.Min, [B, I], [Eq, Le])
    assert (specs.max_degree, specs.max_constraint_degree, specs.max_num_variables) == (2, 1, 3)
    m.add_constraint(m.get_variable("x") * m.get_variable("n") >= 0)
    assert specs.max_constraint_degree == 1 and m.get_specs().max_constraint_degree == 2
    # A value class, closed to subclasses as the other plain values are.
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (PyModelSpecs,), {})


@pytest.mark.parametrize("limits, expected", [
    ((None, None, None, None, None, None), True),
    ((PySense.Min, [B, I], [Eq, Le], 2, 1, 3), True),
    ((PySense.Max, None, None, None, None, None), False),
    ((None, [B], None, None, None, None), False),
    ((None, None, [Eq], None, None, None), False),
    ((None, None, [Ineq, Eq], None, None, None), True),
    ((None, None, None, 1, None, None), False),
    ((None, None, None, None, None, 2), False),
])
def test_model_satisfies(limits, expected):
    assert build().satisfies(PyModelSpecs(*limits)) is expected
    assert build().satisfies(specs=Holder(_sp=PyModelSpecs(*limits))) is expected


def test_unconstrained_model_satisfies_equality_only(model):
    assert model.satisfies(PyModelSpecs(None, None, [Eq], None, None, None))
    with pytest.raises(TypeError) as err:
        model.satisfies(1)
    assert str(err.value) == "Expected (Py)ModelSpecs" and err.value.__notes__ == ["while processing 'specs'"]


def test_deep_clone_shares_nothing():
    m = build()
    m._metadata["k"] = 1
    c = m.deep_clone()
    assert type(c) is PyModel and c.equal_contents(m) and len(c._metadata) == 0
    assert c.environment != m.environment
    c.add_variable("extra")
    assert "extra" not in m.environment


def test_equal_contents():
    base = build()
    assert base.equal_contents(build(order=("n", "y", "x"), name="other"))
    assert base.equal_contents(base) and base.equal_contents(other=Holder(_m=base))
    for differs in (build(sense=PySense.Max), build(rhs=2), build(order=("x", "y", "n", "z"))):
        assert not base.equal_contents(differs) and not differs.equal_contents(base)
    part = build()
    part.objective = 2 * part.get_variable("x") + 3
    assert not base.equal_contents(part) and not part.equal_contents(base)


def ordered_model(variables, rows, removed=False):
    """Rows r0..r3 over x0..x4, the variables and rows added in the given
    orders; `removed` first adds and substitutes away a variable, so that the
    indices have a gap."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    if removed:
        gone = m.add_variable("gone")
    x = {i: m.add_variable(f"x{i}", I) for i in variables}
    if removed:
        m.objective = gone + 0
        m.substitute(gone, x[0] + 0)
    m.objective = x[0] + 2 * x[1] * x[2]
    for r in rows:
        m.add_constraint(x[r] + (r + 1) * x[(r + 1) % 5] <= r, f"r{r}")
    return m


@pytest.mark.parametrize("variables, rows, removed, equal", [
    ([0, 1, 2, 3, 4], [0, 1, 2, 3], False, True),
    ([4, 2, 0, 1, 3], [3, 1, 0, 2], False, True),
    ([0, 1, 2, 3, 4], [1, 0, 2, 3], True, True),
    ([1, 0, 2, 3, 4], [0, 1, 2], False, False),
    ([0, 1, 2, 3], [0, 1, 2, 3], False, None),
])
def test_equal_contents_whatever_the_order_of_variables_and_rows(variables, rows, removed, equal):
    base = ordered_model([0, 1, 2, 3, 4], [0, 1, 2, 3])
    if equal is None:  # the last row reads x3 + 4 x3 in place of x3 + 4 x0
        other = ordered_model([0, 1, 2, 3], [0, 1, 2], removed)
        x = {v.name: v for v in other.environment.variables()}
        other.add_constraint(x["x3"] + 4 * x["x3"] <= 3, "r3")
        other.add_variable("x4", I)
        equal = False
    else:
        other = ordered_model(variables, rows, removed)
    assert base.equal_contents(other) is equal and other.equal_contents(base) is equal


def test_substitute(model):
    x, y, z = model.add_variable("x"), model.add_variable("y"), model.add_variable("z")
    model.objective = 2 * x + y
    model.add_constraint(x * z <= 1, "c")
    model.substitute(x, y + 1)
    assert (str(model.objective), str(model.constraints["c"])) == ("3 y + 2", "y z + z <= 1")
    assert "x" not in model.environment
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
        model.substitute(x, y + 1)
    model.substitute(target=y, replacement=z)
    assert str(model.objective) == "3 z + 2" and "y" not in model.environment
    model.substitute(z, model.objective)
    assert str(model.objective) == "9 z + 8" and "z" in model.environment


def test_substitute_keeps_a_target_the_replacement_uses(model):
    x, y = model.add_variable("x"), model.add_variable("y")
    model.objective = x
    model.substitute(x, x + y)
    assert str(model.objective) == "x + y" and "x" in model.environment


def round_trips(m):
    back = PyModel.decode(m.encode())
    return back.equal_contents(m) and sorted(v.name for v in back.environment.variables()) == sorted(
        v.name for v in m.environment.variables())


def test_substitute_takes_the_twin_of_a_binary_target_along(model):
    # ~x stands for 1 - x: it becomes 1 - the replacement in the same step, and leaves with x.
    x, z = model.add_variable("x"), model.add_variable("z")
    model.objective = 3 * ~x + 5 * x
    model.add_constraint(~x + 2 * z <= 2, "c")
    model.substitute(x, 1 * z)
    assert (str(model.objective), str(model.constraints["c"])) == ("2 z + 3", "z + 1 <= 2")
    assert [v.name for v in model.environment.variables()] == ["z"]
    sol = PySolution.from_dicts([{"z": 0}, {"z": 1}], None, model, None, None, None, None, None)
    assert list(model.evaluate(sol).obj_values) == [3.0, 5.0]
    # While the replacement names the twin, x stays with it.
    model.constraints.remove("c")
    y = model.add_variable("y")
    model.objective = y + 0
    model.substitute(y, ~y + 0)
    assert "y" in model.environment and str(model.objective) == "~y" and round_trips(model)


def test_substitute_removes_a_twin_and_frees_its_binary(model):
    # A twin removed as the target leaves its binary without one: the next ~y is made afresh.
    y = model.add_variable("y")
    model.objective = ~y + 0
    model.substitute(~y, y + 0)
    assert [v.name for v in model.environment.variables()] == ["y"] and str(model.objective) == "y"
    assert (~y).name == "~y" and round_trips(model)


def test_substitute_errors(model):
    x = model.add_variable("x")
    model.objective = x
    with pytest.raises(TypeError) as err:
        model.substitute(x, 2.0)
    assert str(err.value).startswith("failed to extract enum Replacement ('Expr | Var')")
    assert err.value.__notes__ == ["while processing 'replacement'"]
    with pytest.raises(TypeError) as err:
        model.substitute(1, x)
    assert str(err.value) == "Expected (Py)Variable"
    foreign = PyVariable("x", B, env=PyEnvironment())
    with pytest.raises(PyDifferentEnvsError):
        model.substitute(foreign, x + 1)
    assert str(model.objective) == "x" and "x" in model.environment


def test_walks_refuse_variables_dropped_through_another_model(model):
    x, y = model.add_variable("x"), model.add_variable("y")
    model.objective = x + y
    sibling = PyModel(None, PySense.Min, model.environment)
    sibling.objective = x
    sibling.substitute(x, y + 0)
    for query in (model.variables, model.vtypes, model.get_specs, lambda: model.num_variables,
                  lambda: model.satisfies(PyModelSpecs(None, None, None, None, None, None))):
        with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
            query()
    assert str(model.objective) == "<deleted> + y"


def test_texts():
    m = PyModel(None, PySense.Min, None)
    assert repr(m) == "Model(name=unnamed, sense=Minimize, objective=0, constraints={})"
    m = build()
    assert repr(m) == ("Model(name=m, sense=Minimize, objective=x y + 2 x + 3, constraints={\n"
                       "  cap: x + n <= 1,\n  fix: y == 1,\n})")
    assert str(m) == ("Model: m\nMinimize\n  x * y + 2 * x + 3\nSubject To\n  cap: x + n <= 1\n  fix: y == 1\n"
                      "Bounds\n  0 <= n\nBinary\n  x y\nInteger\n  n")


def wrapping_example():
    m = PyModel("w", PySense.Max, PyEnvironment())
    xs = [m.add_variable(f"x{i}") for i in range(20)]
    m.objective = sum((i + 1) * x for i, x in enumerate(xs))
    m.add_constraint(sum(1 * x for x in xs) == 1, "c0")
    return m


Q = "\u2018" * 8  # 24 bytes in 8 characters


def quoted_names():
    m = PyModel("m", PySense.Min, PyEnvironment())
    m.objective = sum(1 * m.add_variable(c + Q) for c in "abcd")
    return m


@pytest.mark.parametrize("make, text", [
    (wrapping_example,
     "Model: w\nMaximize\n"
     "  x0 + 2 * x1 + 3 * x2 + 4 * x3 + 5 * x4 + 6 * x5 + 7 * x6 + 8 * x7 + 9 * x8\n"
     "  + 10 * x9 + 11 * x10 + 12 * x11 + 13 * x12 + 14 * x13 + 15 * x14 + 16 * x15\n"
     "  + 17 * x16 + 18 * x17 + 19 * x18 + 20 * x19\n"
     "Subject To\n"
     "  c0: x0 + x1 + x2 + x3 + x4 + x5 + x6 + x7 + x8 + x9 + x10 + x11 + x12 + x13\n"
     "    + x14 + x15 + x16 + x17 + x18 + x19 == 1\n"
     "Binary\n"
     "  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 x10 x11 x12 x13 x14 x15 x16 x17 x18 x19"),
    (quoted_names, f"Model: m\nMinimize\n  a{Q} + b{Q}\n  + c{Q} + d{Q}\nBinary\n  a{Q} b{Q} c{Q}\n  d{Q}"),
])
def test_model_text_breaks_lines_at_80_bytes(make, text):
    assert str(make()) == text
    assert max(len(line.encode()) for line in text.split("\n")) <= 80


# build()'s model, byte for byte.
PLAIN_BLOB = bytes.fromhex(
    "12dc0112d9010a35fe0801123008021900000000000008402208000000000000004028013201003a0101420800000000"
    "0000f03f4a01017201009801011262fe0801125d0a300a20fe0801121b08022210000000000000f03f000000000000f0"
    "3f7202000298010111000000000000f03f22036361700a290a17fe0801121208012208000000000000f03f7201019801"
    "0111000000000000f03f180122036669781a2ffe0801122a10031a0200012a01023a01783a01794a016e5a0101620100"
    "6a080000000000000000ba01020000c0010322016d2a084d696e696d697a65"
)


def test_encode_and_decode():
    m = build()
    m._metadata["k"] = 1
    packed, plain = m.encode(), m.encode(False)
    assert plain == m.encode(compress=False) == m.encode(None) == m.serialize(None, 99)
    assert packed == m.encode(True) == m.encode(level=None) == m.serialize(True, 3)
    assert packed != plain and plain == PLAIN_BLOB
    for blob in (packed, plain):
        for decode in (PyModel.decode, PyModel.deserialize):
            back = decode(blob)
            assert type(back) is PyModel and back.equal_contents(m) and len(back._metadata) == 0
            assert back.environment != m.environment and back.name == "m"
            assert back.encode(False) == plain

    class Sub(PyModel):
        pass

    assert type(Sub.decode(packed)) is PyModel


@pytest.mark.parametrize("call, error, note", [
    (lambda m: m.encode(1), TypeError, "compress"),
    (lambda m: m.encode(level=2**40), OverflowError, "level"),
    (lambda m: m.encode(level="3"), TypeError, "level"),
    (lambda m: PyModel.decode(bytearray(b"")), TypeError, "data"),
    (lambda m: PyModel.decode("x"), TypeError, "data"),
])
def test_encoding_argument_errors(call, error, note):
    with pytest.raises(error) as err:
        call(build())
    assert err.value.__notes__ == [f"while processing '{note}'"]


def test_decode_failure():
    with pytest.raises(PyDecodeError, match="^decoding failed: "):
        PyModel.decode(b"\x0a\x05junk")


def test_encode_docs():
    assert PyModel.encode.__text_signature__ == "($self, compress=True, level=3)"
    assert PyModel.encode.__doc__.startswith("Serialize the model into a compact binary format.\n\n")
    assert "Compression level (0\u20139). Default is 3." in PyModel.encode.__doc__
    assert PyModel.decode.__text_signature__ == "($cls, data)"
    assert PyModel.deserialize.__doc__ == "Alias for `decode()`.\n\nSee `decode()` for full documentation."


def test_compression_error_is_mapped():
    assert issubclass(PyCompressionError, Exception)
