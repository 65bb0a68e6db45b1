import pytest

from _ov import PyCtype, PyModel, PyModelMetadata, PyModelSpecs, PySense, PyVtype
from support import Holder, run_fresh

B, R = PyVtype.Binary, PyVtype.Real
Eq, Ineq, Le, Ge = PyCtype.Equality, PyCtype.Inequality, PyCtype.LessEqual, PyCtype.GreaterEqual


def test_empty_map():
    md = PyModelMetadata()
    assert (len(md), bool(md), str(md), repr(md), md.to_dict()) == (0, False, "{}", "{}", {})


def test_entries_are_the_stored_objects():
    md = PyModelMetadata()
    value = [1]
    md["a"] = value
    md.set_item(key="b", value=None)
    assert md["a"] is value and md.get_item("a") is value and md.to_dict()["a"] is value
    value.append(2)
    assert md["a"] == [1, 2]
    md["a"] = "second"
    assert (len(md), md["a"], "b" in md, md["b"], "z" in md, md["z"], md.get_item("z")) == \
        (2, "second", True, None, False, None, None)
    del md["a"]
    md.del_item("missing")
    del md["missing"]
    assert md.to_dict() == {"b": None}


@pytest.mark.parametrize("op", [
    lambda md: md[1], lambda md: md.__setitem__(1, 2), lambda md: 1 in md, lambda md: md.get_item(1),
    lambda md: md.set_item(1, 2), lambda md: md.del_item(None),
])
def test_keys_must_be_str(op):
    with pytest.raises(TypeError) as err:
        op(PyModelMetadata())
    assert err.value.__notes__ == ["while processing 'key'"]


class Unprintable:
    def __str__(self):
        raise ValueError("no")


def test_text_wraps_at_80_columns(monkeypatch):
    md = PyModelMetadata()
    md["a"] = 1
    md["b"] = "x"
    assert str(md) == "{'a': '1', 'b': 'x'}"
    md = PyModelMetadata()
    md["k1"] = "v" * 60
    md["k2"] = "w" * 10
    md["k3"] = "u" * 70
    entries = {k: f"'{k}': '{v}'" for k, v in md.to_dict().items()}
    order = list(md.to_dict())
    # Each line holds entries while they fit in 80 columns.
    text, column = "{" + entries[order[0]], 1 + len(entries[order[0]])
    for k in order[1:]:
        if column + 2 + len(entries[k]) <= 80:
            text, column = text + ", " + entries[k], column + 2 + len(entries[k])
        else:
            text, column = text + ",\n  " + entries[k], 2 + len(entries[k])
    assert str(md) == text + "}" and "\n  " in str(md)
    long = PyModelMetadata()
    long["k"] = "é" * 50  # 100 bytes of UTF-8
    assert str(long) == "{'k': '" + "é" * 50 + "'}"
    seen = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: seen.append(u.exc_type))
    bad = PyModelMetadata()
    bad["u"] = Unprintable()
    assert str(bad) == "{'u': '<unprintable Unprintable object>'}" and seen == [ValueError]


def test_str_of_a_value_may_use_the_map():
    model = PyModel(None, PySense.Min, None)
    md, writer = model._metadata, model._metadata

    class Reentrant:
        def __str__(self):
            writer["seen"] = len(md)
            return "r"

    md["r"] = Reentrant()
    assert str(md) == "{'r': 'r'}" and md["seen"] == 1


# A map met again inside its own text reads "{...}", as a dict that holds
# itself does, through whichever of its views it is held (two entries that
# each recursed until the interpreter's limit took exponential time). In a
# child interpreter, which a timeout can stop.
def test_map_that_holds_itself_prints_once():
    script = """
import _ov
model = _ov.PyModel(None, _ov.PySense.Min, None)
md = model._metadata
md["a"], md["b"], md["c"] = md, model._metadata, 1
print(repr(str(md)), repr(repr(model._metadata)))
"""
    done = run_fresh(script, timeout=60)
    text = "{'a': '{...}', 'b': '{...}', 'c': '1'}"
    assert (done.returncode, done.stdout, done.stderr) == (0, f"{text!r} {text!r}\n", "")


def test_replaced_value_finaliser_may_use_the_map():
    model = PyModel(None, PySense.Min, None)
    md, reader = model._metadata, model._metadata
    seen = []

    class Finaliser:
        def __del__(self):
            seen.append(reader.get_item("x"))

    md["x"] = Finaliser()
    md["x"] = 1
    md["y"] = Finaliser()
    del md["y"]
    assert seen == [1, 1] and md.to_dict() == {"x": 1}


def specs(*args):
    return PyModelSpecs(*args)


def test_specs_properties():
    open_ = specs(None, None, None, None, None, None)
    assert [open_.sense, open_.vtypes, open_.constraints, open_.max_degree, open_.max_constraint_degree,
            open_.max_num_variables] == [None] * 6
    assert str(open_) == repr(open_) == ("ModelSpecs(sense=None, vtype=None, constraints=None, max_degree=None, "
                                         "max_constraint_degree=None, max_num_variables=None)")
    full = specs(PySense.Max, (R, B, R), [Ineq], 2, 1, 2**64 - 1)
    assert (full.sense, full.vtypes, full.constraints) == (PySense.Max, [B, R], [Ineq, Le, Ge])
    assert (full.max_degree, full.max_constraint_degree, full.max_num_variables) == (2, 1, 2**64 - 1)
    empty = specs(None, [], [], None, None, None)
    assert (empty.vtypes, empty.constraints) == ([], [])


@pytest.mark.parametrize("left, right, expected", [
    ((None,) * 6, (None,) * 6, True),
    ((PySense.Min, [B], [Eq], 1, 1, 1), (None,) * 6, True),
    ((None,) * 6, (PySense.Min, None, None, None, None, None), False),
    ((None, [], [], None, None, None), (None, [], [], None, None, None), True),
    ((None, [B], [], None, None, None), (None, [], [], None, None, None), False),
    ((None, None, [Le], None, None, None), (None, None, [Ineq], None, None, None), True),
    ((None, None, [Ineq], None, None, None), (None, None, [Le], None, None, None), False),
    ((None, None, None, None, None, 5), (None, None, None, None, None, 5), True),
    ((None, None, None, None, None, 5), (None, None, None, None, None, 4), False),
    ((None,) * 6, (None, None, None, None, None, 4), False),
])
def test_specs_satisfy(left, right, expected):
    assert specs(*left).satisfies(specs(*right)) is expected
    assert specs(*left).satisfies(other=Holder(_sp=specs(*right))) is expected
    a = specs(*left)
    assert a.satisfies(a)


@pytest.mark.parametrize("args, error, note", [
    ((None, None, None, -1, None, None), OverflowError, "max_degree"),
    ((None, None, None, None, 1.0, None), TypeError, "max_constraint_degree"),
    ((None, None, None, None, None, 2**64), OverflowError, "max_num_variables"),
    ((None, None, "Eq", None, None, None), TypeError, "constraints"),
    ((None, iter([B]), None, None, None, None), TypeError, "vtypes"),
    ((None, ["Binary"], None, None, None, None), TypeError, "vtypes"),
    ((None, None, [B], None, None, None), TypeError, "constraints"),
    ((B, None, None, None, None, None), TypeError, "sense"),
])
def test_specs_construction_errors(args, error, note):
    with pytest.raises(error) as err:
        specs(*args)
    assert err.value.__notes__ == [f"while processing '{note}'"]


def test_specs_argument_errors():
    with pytest.raises(TypeError):
        PyModelSpecs(None, None, None, None, None)
    with pytest.raises(TypeError) as err:
        specs(*(None,) * 6).satisfies(1)
    assert str(err.value) == "Expected (Py)ModelSpecs" and err.value.__notes__ == ["while processing 'other'"]
    with pytest.raises(TypeError) as err:
        specs(None, ["Binary"], None, None, None, None)
    assert str(err.value) == "'str' object is not an instance of 'PyVtype'"
    with pytest.raises(TypeError) as err:
        specs(None, iter([B]), None, None, None, None)
    assert str(err.value) == "'list_iterator' object is not an instance of 'Sequence'"
