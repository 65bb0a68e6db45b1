import re

import numpy as np
import pytest

from _ov import (PyComparator, PyConstraint, PyConstraintCollection, PyDuplicateConstraintNameError, PyEnvironment,
                 PyIllegalConstraintNameError, PyNoConstraintForKeyError, PyOrvoModelError, PySampleColCreationError,
                 PyVariable, PyVtype)
from support import REMOVAL_ORDERS

B = PyVtype.Binary


@pytest.fixture
def x():
    return PyVariable("x", B, env=PyEnvironment())


@pytest.fixture
def cs(x):
    return [x <= i for i in range(3)]


class Holder:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


def keys(coll):
    return [k for k, _ in coll]


def test_add_constraint_names(x):
    coll = PyConstraintCollection()
    c = x <= 1
    own = c.name
    assert [coll.add_constraint(c, None), coll.add_constraint(x <= 2, None)] == ["c0", "c1"]
    assert c.name == own
    assert coll.add_constraint(c, "budget") == "budget"
    assert coll.add_constraint(PyConstraint(x, 1, PyComparator.Le, "fixed"), None) == "fixed"
    assert coll.add_constraint(Holder(_c=c), name="held") == "held"
    assert coll["budget"].name == "budget" and str(coll["budget"]) == "x <= 1"


def test_unnamed_adds_move_past_taken_names(cs):
    coll = PyConstraintCollection()
    coll.add_constraint(cs[0], "c1")
    assert coll.add_constraint(cs[1], None) == "c2"
    coll = PyConstraintCollection()
    assert coll.add_constraints(cs, None) == ["c0", "c1", "c2"]
    coll.remove("c0")
    assert coll.add_constraint(cs[0], None) == "c3"
    assert keys(coll) == ["c1", "c2", "c3"]


def first_free(names):
    taken, n = set(names), len(names)
    while f"c{n}" in taken:
        n += 1
    return f"c{n}"


def test_unnamed_names_after_mixed_edits_of_a_model_and_a_collection(x):
    # Unnamed adds through the model, its view and a collection of its own,
    # between removals, given "c{n}" names and whole-collection assignments:
    # each takes the first free "c{n}" at or above the count.
    import random
    from _ov import PyModel, PySense
    rng = random.Random(3)
    m = PyModel(None, PySense.Min, None)
    y = m.add_variable("y", B)
    other = PyConstraintCollection()
    names = {"model": [], "other": []}
    for step in range(1500):
        which = rng.choice(["model", "other"])
        coll = m.constraints if which == "model" else other
        order = names[which]
        op = rng.randrange(10)
        if op < 5:
            want = first_free(order)
            if which == "other":
                assert other.add_constraint(y <= 1, None) == want, step
            elif op < 3:
                m.add_constraint(y <= 1)
            else:
                m.constraints += y <= 1
            order.append(want)
        elif op < 6:
            name = f"c{len(order) + rng.randrange(6)}"
            if name not in order:
                coll.add_constraint(y <= 1, name)
                order.append(name)
        elif op < 9 and order:
            name = order.pop(rng.randrange(len(order)))
            coll.remove(name)
        elif which == "model":
            m.constraints = other
            names["model"] = list(names["other"])
        assert keys(coll) == names[which], step
    assert keys(m.constraints) == names["model"] and keys(other) == names["other"]


@pytest.mark.parametrize("name, exc, message", [
    ("c0", PyDuplicateConstraintNameError, "duplicate constraint name: c0"),
    ("", PyIllegalConstraintNameError, "constraint name invalid: constraint names cannot be empty strings"),
    ("Info", PyIllegalConstraintNameError,
     "constraint name invalid: constraint names cannot start with one of 'inf, nan', is Info"),
])
def test_add_constraint_refusals(cs, name, exc, message):
    coll = PyConstraintCollection()
    coll.add_constraint(cs[0], None)
    with pytest.raises(exc, match="^" + re.escape(message) + "$"):
        coll.add_constraint(cs[1], name)
    assert keys(coll) == ["c0"]


def test_add_constraint_argument_errors(cs):
    coll = PyConstraintCollection()
    for args, param, text in [((5, None), "constr", "Expected (Py)Constraint"),
                              ((cs[0], 5), "name", "'int' object is not an instance of 'str'")]:
        with pytest.raises(TypeError) as err:
            coll.add_constraint(*args)
        assert (str(err.value), err.value.__notes__) == (text, [f"while processing '{param}'"])
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'name'"):
        coll.add_constraint(cs[0])


@pytest.mark.parametrize("make", [list, tuple, lambda cs: np.array(cs, dtype=object),
                                  lambda cs: np.array(cs + cs, dtype=object)[::2]],
                         ids=["list", "tuple", "array", "strided"])
def test_add_constraints_forms(cs, make):
    two = cs[:2]
    assert PyConstraintCollection().add_constraints(make(two), None) == ["c0", "c1"]
    assert PyConstraintCollection().add_constraints(make(two), "x") == ["x_0", "x_1"]
    assert PyConstraintCollection().add_constraints(make(two), ["a", "b"]) == ["a", "b"]
    assert PyConstraintCollection().add_constraints(make(two), ("a", "b")) == ["a", "b"]
    coll = PyConstraintCollection()
    with pytest.raises(PyOrvoModelError, match=re.escape(
            "internal OrvoModel error: 'names and constraints must have the same length (got 1, expected 2)'")):
        coll.add_constraints(make(two), ["a"])
    assert len(coll) == 0


def test_add_named_pairs(cs):
    items = [("a", cs[0]), (cs[1], "b"), cs[2]]
    assert PyConstraintCollection().add_constraints(items, "p") == ["p_a", "p_b", "p_2"]
    assert PyConstraintCollection().add_constraints(items, None) == ["a", "b", "c2"]
    with pytest.raises(PyIllegalConstraintNameError):
        PyConstraintCollection().add_constraints([cs[0]], "")


def test_add_collection(cs):
    other = PyConstraintCollection()
    other.add_constraints(cs[:2], None)
    coll = PyConstraintCollection()
    assert coll.add_constraints(other, "p") == ["pc0", "pc1"]
    assert coll.add_constraints(other, None) == ["c0", "c1"]
    assert keys(coll) == ["pc0", "pc1", "c0", "c1"]
    refusal = ("internal OrvoModel error: 'names sequence is not allowed when constraints are provided as "
               "ConstraintCollection or as a sequence of (name, constraint)/(constraint, name) \nitems'")
    for constraints in (other, [("a", cs[0])]):
        with pytest.raises(PyOrvoModelError) as err:
            coll.add_constraints(constraints, ["a", "b"])
        assert str(err.value) == refusal
    assert len(coll) == 4
    with pytest.raises(TypeError):
        coll.add_constraints(coll, None)  # the object itself is borrowed by its own call


def test_failure_keeps_earlier_adds(cs):
    for add in (PyConstraintCollection.add_constraints, lambda coll, items, _: coll.__iadd__(items)):
        coll = PyConstraintCollection()
        coll.add_constraint(cs[0], "dup")
        with pytest.raises(PyDuplicateConstraintNameError, match="^duplicate constraint name: dup$"):
            add(coll, [cs[0], ("dup", cs[1]), cs[2]], None)
        assert keys(coll) == ["dup", "c1"]


def test_array_element_errors_add_nothing(cs):
    coll = PyConstraintCollection()
    with pytest.raises(PySampleColCreationError) as err:
        coll.add_constraints(np.array([cs[0], 5], dtype=object), None)
    assert str(err.value) == "invalid data type: TypeError: Expected (Py)Constraint"
    assert type(err.value.__cause__) is TypeError
    assert len(coll) == 0


@pytest.mark.parametrize("empty", [[], (), np.array([], dtype=object)], ids=["list", "tuple", "array"])
def test_empty_inputs(empty):
    coll = PyConstraintCollection()
    assert coll.add_constraints(empty, None) == [] and len(coll) == 0


def test_constraints_argument_refusals(cs):
    coll = PyConstraintCollection()
    refused = ["abc", {"a": cs[0]}, 5, Holder(_cc=coll), np.array(cs, dtype=object).reshape(3, 1),
               np.array([1.0, 2.0]), [cs[0], 5]]
    for value in refused:
        with pytest.raises(TypeError) as err:
            coll.add_constraints(value, None)
        text = str(err.value)
        assert text.startswith("failed to extract enum ConstraintsIn ('Ca | Cc | Cv | Ncv')\n- variant Ca (Ca): ")
        assert all(f"\n- variant {v} ({v}): TypeError: failed to extract field ConstraintsIn::{v}.0, caused by "
                   in text for v in ("Cc", "Cv", "Ncv"))
        assert err.value.__notes__ == ["while processing 'constraints'"]
    with pytest.raises(TypeError) as err:
        coll.add_constraints("abc", None)
    assert str(err.value).endswith("caused by TypeError: a str cannot be extracted into a list")
    for names in (5, ["a", 5]):
        with pytest.raises(TypeError) as err:
            coll.add_constraints(cs, names)
        assert str(err.value).startswith("failed to extract enum NameIn ('S | SV')\n- variant S (S): ")
        assert err.value.__notes__ == ["while processing 'name'"]


def test_inplace_add(cs):
    coll = PyConstraintCollection()
    alias = coll
    coll += cs[0]
    coll += (cs[1], "n")
    coll += (cs[0], cs[2])
    coll += [("m", cs[0])]
    coll += Holder(_c=cs[2])
    assert coll is alias and keys(coll) == ["c0", "n", "c2", "c3", "m", "c5"]
    for operand in [("n2", cs[0]), 5, coll]:
        with pytest.raises(TypeError, match="unsupported operand"):
            coll += operand
    with pytest.raises(PyDuplicateConstraintNameError):
        coll += (cs[0], "n")


def test_inplace_add_while_the_collection_is_in_use(cs):
    # A sequence whose length adds to the collection that is taking it.
    coll = PyConstraintCollection()
    seen = []

    class Adding:
        def __len__(self):
            target = coll
            try:
                target += cs[0]
            except RuntimeError as err:
                seen.append(str(err))
            return 0

        def __getitem__(self, i):
            raise IndexError

    coll.add_constraints(Adding(), None)
    assert seen == ["Already borrowed"] and len(coll) == 0


def test_remove(cs):
    coll = PyConstraintCollection()
    coll.add_constraints(cs, ["a", "b", "c"])
    assert coll.remove("b") is None and keys(coll) == ["a", "c"]
    with pytest.raises(PyNoConstraintForKeyError, match="^no constraint for key: missing$"):
        coll.remove("missing")
    with pytest.raises(TypeError) as err:
        coll.remove(1)
    assert err.value.__notes__ == ["while processing 'key'"]


@pytest.mark.parametrize("order", REMOVAL_ORDERS)
def test_removing_one_by_one_keeps_order_and_names(order):
    from _ov import PyModel, PySense
    m = PyModel(None, PySense.Min, None)
    y = m.add_variable("y", B)
    n = 70
    for i in range(n):
        m.add_constraint(y <= i, f"r{i}")
    left = list(range(n))
    for at in REMOVAL_ORDERS[order](n):
        m.constraints.remove(f"r{left.pop(at)}")
        assert [(k, str(c)) for k, c in m.constraints] == [(f"r{i}", f"y <= {i}") for i in left]
    m.add_constraint(y <= 1)
    assert keys(m.constraints) == ["c0"]


def test_other_environments_are_accepted(cs):
    z = PyVariable("z", B, env=PyEnvironment())
    coll = PyConstraintCollection()
    coll.add_constraints([cs[0], z <= 1], None)
    coll += z >= 0
    assert str(coll["c1"]) == "z <= 1" and len(coll) == 3
