import textwrap

import pytest

from _ov import (PyComparator, PyConstraint, PyConstraintCollection, PyConstraintCollectionIterator, PyDecodeError,
                 PyDifferentEnvsError, PyEnvironment, PyNoConstraintForKeyError, PyOrvoModelError, PyVariable, PyVtype)
from support import run_with_memory_cap

B = PyVtype.Binary
Eq, Le, Ge = PyComparator.Eq, PyComparator.Le, PyComparator.Ge


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def xy(env):
    return PyVariable("x", B, env=env), PyVariable("y", B, env=env)


@pytest.fixture
def coll(xy):
    x, y = xy
    c = PyConstraintCollection()
    c.add_constraints([x <= 1, 2 * x + y == 1, y >= 0], ["a", "b", "c"])
    return c


class Holder:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


class Sub(PyConstraintCollection):
    pass


def test_class_and_construction():
    assert PyConstraintCollection.__module__ == "builtins"
    assert PyConstraintCollection.__doc__ == (
        "Python-visible wrapper around either a standalone collection or a model-owned collection.")
    assert PyConstraintCollection.__text_signature__ == "()"
    for args, kwargs in [((1,), {}), ((), {"x": 1})]:
        with pytest.raises(TypeError):
            PyConstraintCollection(*args, **kwargs)
    with pytest.raises(TypeError):
        PyConstraintCollectionIterator()
    assert type(Sub()) is Sub and len(Sub()) == 0


def test_empty_collection():
    coll = PyConstraintCollection()
    assert (len(coll), bool(coll), list(coll), coll.ctypes(), str(coll)) == (0, False, [], [], "{}")
    assert coll == PyConstraintCollection() and coll.equal_contents(PyConstraintCollection())


def test_lookup(coll):
    assert [str(coll["a"]), str(coll.get("b")), str(coll.get(key="c"))] == ["x <= 1", "2 x + y == 1", "y >= 0"]
    assert coll["a"].name == "a" and "a" in coll and "z" not in coll and len(coll) == 3
    for lookup in (lambda: coll["nope"], lambda: coll.get("nope")):
        with pytest.raises(PyNoConstraintForKeyError, match="^no constraint for key: nope$") as err:
            lookup()
        assert isinstance(err.value, PyOrvoModelError) and not isinstance(err.value, KeyError)
    for lookup, param in [(lambda: coll[0], "key"), (lambda: 0 in coll, "cname"), (lambda: coll[0:1], "key")]:
        with pytest.raises(TypeError) as err:
            lookup()
        assert err.value.__notes__ == [f"while processing '{param}'"]


def test_reads_are_copies(coll, xy):
    x, _ = xy
    c = coll["a"]
    c.name = "renamed"
    assert coll["a"].name == "a"
    (_, first), *_ = coll.items()
    first.name = "other"
    assert coll["a"].name == "a"


def test_iteration_is_a_snapshot(coll, xy):
    x, _ = xy
    pairs = list(coll)
    assert [(k, str(c)) for k, c in pairs] == [("a", "x <= 1"), ("b", "2 x + y == 1"), ("c", "y >= 0")]
    assert all(type(c) is PyConstraint for _, c in pairs)
    assert list(dict(coll)) == ["a", "b", "c"]
    it = coll.items()
    assert iter(it) is it
    coll.add_constraint(x >= 1, "d")
    coll.remove("a")
    assert [k for k, _ in it] == ["a", "b", "c"]
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)


def test_assignment(coll, xy):
    x, y = xy
    coll["a"] = PyConstraint(y, 5, Ge, "c9")
    assert (str(coll["a"]), coll["a"].name) == ("y >= 5", "c9")
    assert "a" in coll and "c9" not in coll and [k for k, _ in coll] == ["a", "b", "c"]
    same = PyConstraintCollection()
    same.add_constraints([PyConstraint(y, 5, Ge), 2 * x + y == 1, y >= 0], ["a", "b", "c"])
    assert coll != same and coll.equal_contents(same)
    coll["b"] = Holder(_c=x <= 0)
    assert str(coll["b"]) == "x <= 0"
    with pytest.raises(PyNoConstraintForKeyError, match="^no constraint for key: new$"):
        coll["new"] = x <= 1
    with pytest.raises(TypeError) as err:
        coll["a"] = 5
    assert (str(err.value), err.value.__notes__) == ("Expected (Py)Constraint", ["while processing 'constr'"])
    assert len(coll) == 3
    for key in ("a", "missing"):
        with pytest.raises(NotImplementedError, match="^can't delete item$"):
            del coll[key]


def test_encoded_keys_follow_assignment(coll, env, xy):
    _, y = xy
    coll["a"] = PyConstraint(y, 5, Ge, "b")
    decoded = PyConstraintCollection.decode(coll.encode(), env)
    assert [(k, str(c), c.name) for k, c in decoded] == [
        ("a", "y >= 5", "a"), ("b", "2 x + y == 1", "b"), ("c", "y >= 0", "c")]


def test_equality(env, xy):
    x, y = xy
    a, b = PyConstraintCollection(), PyConstraintCollection()
    a.add_constraints([x <= 1, y >= 2], ["p", "q"])
    b.add_constraints([y >= 2, x <= 1], ["q", "p"])
    assert a == b and a.equal_contents(b) and not (a != b)
    assert a == Holder(_cc=b) and a.equal_contents(Holder(_cc=b))
    other = PyEnvironment()
    x2, y2 = PyVariable("x", B, env=other), PyVariable("y", B, env=other)
    c = PyConstraintCollection()
    c.add_constraints([x2 <= 1, y2 >= 2], ["p", "q"])
    assert a != c and a.equal_contents(c)
    d = PyConstraintCollection()
    d.add_constraints([x <= 1, y >= 3], ["p", "q"])
    assert a != d and not a.equal_contents(d)
    e = PyConstraintCollection()
    e.add_constraints([x <= 1, y >= 2], ["p", "r"])
    assert a != e and not a.equal_contents(e)
    assert a == a and a.equal_contents(a) and a != 5 and (a == 5) is False
    for bad in (lambda: a < a, lambda: hash(a)):
        with pytest.raises(TypeError):
            bad()


def test_collection_converter_rules(coll):
    cases = [Holder(_cc=Holder(_cc=coll)), 5]
    for other in cases:
        with pytest.raises(TypeError) as err:
            coll.equal_contents(other)
        assert (str(err.value), err.value.__notes__) == ("Expected (Py)ConstraintCollection",
                                                         ["while processing 'other'"])

    class Raising:
        @property
        def _cc(self):
            raise ValueError("hidden")

    with pytest.raises(TypeError, match=r"^Expected \(Py\)ConstraintCollection"):
        coll.equal_contents(Raising())
    sub = Sub()
    sub.add_constraints(coll, None)
    assert sub == coll and coll.equal_contents(sub)


def test_ctypes_and_text(xy):
    x, y = xy
    coll = PyConstraintCollection()
    coll.add_constraints([x <= 1, x == 0, y <= 2, y >= 1], None)
    assert coll.ctypes() == [Le, Eq, Ge] and all(a is b for a, b in zip(coll.ctypes(), [Le, Eq, Ge]))
    assert str(coll) == "{\n  c0: x <= 1,\n  c1: x == 0,\n  c2: y <= 2,\n  c3: y >= 1,\n}"
    assert repr(coll).startswith("<builtins.PyConstraintCollection object at ")


def test_encoding_round_trip(coll, env):
    blob = coll.encode()
    assert coll.serialize() == blob and isinstance(blob, bytes)
    for decoder in (PyConstraintCollection.decode, PyConstraintCollection.deserialize, Sub.decode):
        decoded = decoder(blob, env)
        assert type(decoded) is PyConstraintCollection and decoded == coll
    assert PyConstraintCollection.decode(blob, Holder(_env=env)) == coll
    assert coll.encode(False) == coll.encode(compress=None) != blob
    assert coll.encode(level=None) == coll.encode(level=3)
    empty = PyConstraintCollection()
    assert len(PyConstraintCollection.decode(empty.encode(), env)) == 0


def test_encoding_refuses_constraints_over_two_environments(coll, env):
    # The blob names variables by index in one environment given at decoding:
    # a second environment's rows would come back over the first one's.
    other = PyEnvironment()
    z = PyVariable("z", B, env=other)
    coll.add_constraint(z <= 1, "d")
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        coll.encode()


def test_decoding_with_environment_bytes(coll, env):
    first = PyConstraintCollection.decode(coll.encode(), env.encode())
    second = PyConstraintCollection.decode(coll.encode(), env.encode())
    assert first.equal_contents(coll) and first != coll
    assert first != second and first.equal_contents(second)  # each call its own environment


def test_decoding_makes_room_only_for_named_elements():
    # Ten million two-byte elements pass the wire check but carry no name: the
    # first is refused, and no room was made for the constraints they are not.
    script = textwrap.dedent("""
        import _ov

        def field(number, body):
            n, head = len(body), bytearray([number << 3 | 2])
            while n >= 0x80:
                head.append(n & 0x7F | 0x80)
                n >>= 7
            return bytes(head) + bytes([n]) + body

        blob = b"\\x08\\x01" + field(2, field(2, b"\\x0a\\x00" * 10_000_000))
        try:
            _ov.PyConstraintCollection.decode(blob, _ov.PyEnvironment())
        except _ov.PyIllegalConstraintNameError as err:
            print(err)
    """)
    out = run_with_memory_cap(script, 1 << 30)
    assert out.stdout == "constraint name invalid: constraint names cannot be empty strings\n", out.stderr


def test_encoding_argument_errors(coll, env):
    blob = coll.encode()
    cases = [(lambda: coll.encode(compress=1), "compress"), (lambda: coll.encode(level=1.5), "level"),
             (lambda: PyConstraintCollection.decode(bytearray(blob), env), "data"),
             (lambda: PyConstraintCollection.decode(blob, 5), "env"),
             (lambda: PyConstraintCollection.decode(blob, None), "env")]
    for call, param in cases:
        with pytest.raises(TypeError) as err:
            call()
        assert err.value.__notes__ == [f"while processing '{param}'"]
    with pytest.raises(OverflowError):
        coll.encode(level=2 ** 31)
    with pytest.raises(PyDecodeError):
        PyConstraintCollection.decode(b"\x01\x02garbage", env)
    assert PyConstraintCollection.decode.__text_signature__ == "($cls, data, env)"
    assert PyConstraintCollection.encode.__text_signature__ == "($self, compress=True, level=3)"
