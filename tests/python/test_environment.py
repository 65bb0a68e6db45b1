import threading
import uuid

import numpy as np
import pytest

from _ov import (PyDecodeError, PyEnvironment, PyMultipleActiveEnvironmentsError,
                 PyNoActiveEnvironmentFoundError, PyVariable, PyVariableNotExistingError, PyVtype)


class Holder:
    def __init__(self, env):
        self._env = env


class Raising:
    @property
    def _env(self):
        raise ValueError("never surfaces")


def make_env(*names):
    env = PyEnvironment()
    for name in names:
        PyVariable(name, PyVtype.Binary, env=env)
    return env


def raises_exactly(exc_type, message, call, note=None):
    with pytest.raises(exc_type) as info:
        call()
    assert type(info.value) is exc_type and str(info.value) == message
    assert getattr(info.value, "__notes__", None) == ([f"while processing '{note}'"] if note else None)


# ---- identity, text, lookup ----

def test_id_is_a_version_4_uuid_and_distinct():
    a, b = PyEnvironment(), PyEnvironment()
    assert type(a.id) is int and 0 <= a.id < 2**128 and a.id == a.id and a.id != b.id
    assert uuid.UUID(int=a.id).version == 4 and uuid.UUID(int=a.id).variant == uuid.RFC_4122


def test_text():
    env = PyEnvironment()
    assert str(env) == f"Environment {env.id}\n  "
    PyVariable("x", PyVtype.Binary, env=env)
    PyVariable("y", PyVtype.Real, env=env)
    assert str(env) == f"Environment {env.id}\n  x, y"
    assert repr(env).startswith("<builtins.PyEnvironment object at 0x")


def test_lookup():
    env = make_env("x", "y")
    assert env.num_variables == 2
    assert ("x" in env, "X" in env, "z" in env) == (True, False, False)
    y = env.get_variable("y")
    assert type(y) is PyVariable and y.id == 1 and y.name == "y"
    assert [str(v) for v in env.variables()] == ["x: Binary", "y: Binary"]
    first, second = env.variables(), env.variables()
    assert all(a is not b for a, b in zip(first, second))
    assert PyEnvironment().variables() == []


@pytest.mark.parametrize("call, exc_type, message, note", [
    (lambda e: 1 in e, TypeError, "'int' object is not an instance of 'str'", "varname"),
    (lambda e: e.get_variable(1), TypeError, "'int' object is not an instance of 'str'", "name"),
    (lambda e: e.get_variable("nope"), PyVariableNotExistingError, "variable does not exist: nope", None),
    (lambda e: e.get_variable(), TypeError,
     "PyEnvironment.get_variable() missing 1 required positional argument: 'name'", None),
    (lambda e: e.equal_contents(3), TypeError, "Expected (Py)Environment", "other"),
    (lambda e: e.equal_contents(Raising()), TypeError, "Expected (Py)Environment", "other"),
    (lambda e: PyEnvironment(1), TypeError, "PyEnvironment.__new__() takes 0 positional arguments but 1 was given",
     None),
])
def test_errors(call, exc_type, message, note):
    raises_exactly(exc_type, message, lambda: call(make_env("x")), note)


# ---- comparison ----

def test_equality_needs_the_same_environment():
    a, b = PyEnvironment(), PyEnvironment()
    assert (a == b, a != b, a.equal_contents(b)) == (False, True, True)
    x = PyVariable("x", PyVtype.Binary, env=a)
    assert a == a and a == x.environment and a == Holder(a) and Holder(a) == a
    assert x.environment is not x.environment
    assert (a == 3, a != 3, a == Holder(Holder(a)), a == Raising()) == (False, True, False, False)
    assert not a.equal_contents(b)
    PyVariable("x", PyVtype.Binary, env=b)
    assert a.equal_contents(b) and a.equal_contents(Holder(b)) and a != b


@pytest.mark.parametrize("first, second, equal", [
    ([("x", PyVtype.Binary, {})], [("x", PyVtype.Binary, {})], True),
    ([("x", PyVtype.Binary, {}), ("y", PyVtype.Spin, {})], [("y", PyVtype.Spin, {}), ("x", PyVtype.Binary, {})],
     True),
    ([("x", PyVtype.Binary, {})], [("x", PyVtype.Spin, {})], False),
    ([("x", PyVtype.Binary, {})], [("X", PyVtype.Binary, {})], False),
    ([("r", PyVtype.Real, {"upper": 1})], [("r", PyVtype.Real, {"upper": 1.0})], True),
    ([("r", PyVtype.Real, {"upper": 1})], [("r", PyVtype.Real, {})], False),
    ([("r", PyVtype.Real, {"lower": -0.0})], [("r", PyVtype.Real, {})], True),
])
def test_equal_contents(first, second, equal):
    envs = []
    for spec in (first, second):
        env = PyEnvironment()
        for name, vtype, kwargs in spec:
            PyVariable(name, vtype, env=env, **kwargs)
        envs.append(env)
    assert envs[0].equal_contents(envs[1]) is equal and envs[1].equal_contents(envs[0]) is equal


@pytest.mark.parametrize("operation", [
    lambda e: e < e,
    lambda e: e >= PyEnvironment(),
    lambda e: hash(e),
    lambda e: {e: 1},
    lambda e: len(e),
    lambda e: iter(e),
    lambda e: type("Sub", (PyEnvironment,), {}),
])
def test_refused_operations(operation):
    with pytest.raises(TypeError):
        operation(PyEnvironment())


# ---- encoding ----

# x: Binary and n: Integer(lower=0, upper=10), uncompressed.
GOLDEN = (b"\x08\x01\x121\x12/\x10\x02\x1a\x01\x00*\x01\x01:\x01xJ\x01nZ\x01\x01b\x01\x01j\x08"
          b"\x00\x00\x00\x00\x00\x00\x00\x00r\x08\x00\x00\x00\x00\x00\x00$@\xba\x01\x01\x00\xc0\x01\x02")


@pytest.fixture
def env():
    e = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=e)
    PyVariable("n", PyVtype.Integer, upper=10, env=e)
    return e


def test_golden_and_round_trip(env):
    assert env.encode(compress=False) == env.serialize(False) == GOLDEN
    for blob in (env.encode(), GOLDEN, env.encode(level=19), env.encode(True, 0), env.encode(level=-5)):
        back = PyEnvironment.decode(blob)
        assert type(back) is PyEnvironment and back != env and back.id != env.id
        assert back.equal_contents(env) and [v.name for v in back.variables()] == ["x", "n"]
        assert str(back.get_variable("n")) == "n: Integer(lower=0, upper=10)"
    assert PyEnvironment.deserialize(data=GOLDEN).equal_contents(env)
    assert PyEnvironment.decode(type("Blob", (bytes,), {})(GOLDEN)).equal_contents(env)
    assert PyEnvironment.decode(b"").num_variables == 0


@pytest.mark.parametrize("kwargs, same_as", [
    ({"compress": None}, {"compress": False}),
    ({"compress": np.False_}, {"compress": False}),
    ({"compress": np.True_}, {}),
    ({"level": None}, {}),
    ({"compress": True, "level": 3}, {}),
    ({"compress": False, "level": 22}, {"compress": False}),
])
def test_encode_arguments(env, kwargs, same_as):
    assert env.encode(**kwargs) == env.encode(**same_as)


def test_compression_shrinks_repetitive_content():
    big = make_env(*[f"x{i}" for i in range(200)])
    assert len(big.encode()) < len(big.encode(compress=False))


@pytest.mark.parametrize("kwargs, exc_type, message, note", [
    ({"compress": 0}, TypeError, "'int' object is not an instance of 'bool'", "compress"),
    ({"compress": "yes"}, TypeError, "'str' object is not an instance of 'bool'", "compress"),
    ({"compress": False, "level": "x"}, TypeError, "'str' object cannot be interpreted as an integer", "level"),
    ({"compress": 0, "level": "x"}, TypeError, "'int' object is not an instance of 'bool'", "compress"),
    ({"level": 1.5}, TypeError, "'float' object cannot be interpreted as an integer", "level"),
    ({"level": 2**31}, OverflowError, "out of range integral type conversion attempted", "level"),
    ({"compresss": True}, TypeError, "PyEnvironment.encode() got an unexpected keyword argument 'compresss'",
     None),
])
def test_encode_errors(env, kwargs, exc_type, message, note):
    raises_exactly(exc_type, message, lambda: env.encode(**kwargs), note)


@pytest.mark.parametrize("data, exc_type, message, note", [
    (bytearray(GOLDEN), TypeError, "'bytearray' object is not an instance of 'bytes'", "data"),
    (memoryview(GOLDEN), TypeError, "'memoryview' object is not an instance of 'bytes'", "data"),
    (None, TypeError, "'None' is not an instance of 'bytes'", "data"),
    # marked compressed, but not a zstd frame
    (b"\x08\x01\x12\x0b\x08\x01\x12\x07garbage", OSError, "Unknown frame descriptor", None),
    # version 1, stored, one byte that is no protocol-buffer field
    (b"\x08\x01\x12\x03\x12\x01\xff", PyDecodeError,
     "decoding failed: failed to decode Protobuf message: invalid varint", None),
])
def test_decode_errors(data, exc_type, message, note):
    raises_exactly(exc_type, message, lambda: PyEnvironment.decode(data), note)


def test_class_facts():
    assert (PyEnvironment.__module__, PyEnvironment.__qualname__) == ("builtins", "PyEnvironment")
    assert PyEnvironment.__text_signature__ == "()"
    assert PyEnvironment.decode.__text_signature__ == "($cls, data)"
    assert PyEnvironment._from_ctx.__text_signature__ == "($cls)"
    assert PyEnvironment.encode.__text_signature__ == "($self, compress=True, level=3)"
    assert PyEnvironment.serialize.__doc__ == "Alias for `encode()`.\n\nSee `encode()` for full usage details."
    assert PyEnvironment.get_variable.__doc__ == "Look up a variable by name and wrap the resulting `VarRef`."
    assert PyEnvironment.num_variables.__doc__ == (
        "Return the number of variables currently registered in the environment.")
    assert PyEnvironment.equal_contents.__doc__ is None
    assert PyEnvironment.__exit__.__doc__ == "Clear the active thread-local construction context on block exit."


# ---- the active environment ----

NO_ACTIVE = "no active environment found."
MULTIPLE = "multiple active environments are not allowed"


def assert_inactive():
    raises_exactly(PyNoActiveEnvironmentFoundError, NO_ACTIVE, PyEnvironment._from_ctx)
    raises_exactly(PyNoActiveEnvironmentFoundError, NO_ACTIVE, lambda: PyVariable("q", PyVtype.Binary))


def test_with_block():
    assert_inactive()
    env = PyEnvironment()
    with env as entered:
        assert entered is not env and entered == env
        assert PyEnvironment._from_ctx() == env and type(PyEnvironment._from_ctx()) is PyEnvironment
        x = PyVariable("x", PyVtype.Binary)
        assert x.environment == env and "x" in env
    assert_inactive()
    assert env.__exit__(None, None, None) is None


@pytest.mark.parametrize("same", [True, False])
def test_nesting_is_refused(same):
    outer = PyEnvironment()
    with outer:
        inner = outer if same else PyEnvironment()
        with pytest.raises(PyMultipleActiveEnvironmentsError) as info:
            with inner:
                pytest.fail("entered a nested environment")
        assert str(info.value) == MULTIPLE
        assert PyEnvironment._from_ctx() == outer
    assert_inactive()


def test_exit_of_another_environment_empties_the_slot():
    env1, env2 = PyEnvironment(), PyEnvironment()
    with env1:
        assert env2.__exit__(None, None, None) is None
        assert_inactive()
    assert_inactive()
    with pytest.raises(TypeError) as info:
        env1.__exit__()
    assert str(info.value) == (
        "PyEnvironment.__exit__() missing 3 required positional arguments: "
        "'_exc_type', '_exc_value', and '_traceback'")


def test_exception_propagates_and_slot_is_emptied():
    with pytest.raises(KeyError):
        with PyEnvironment():
            raise KeyError("inside")
    assert_inactive()


def test_the_slot_keeps_the_environment_alive():
    with PyEnvironment():
        x = PyVariable("x", PyVtype.Binary)
        y = PyVariable("y", PyVtype.Spin)
    assert (str(x), str(y), x.environment.num_variables) == ("x: Binary", "y: Spin", 2)


def test_explicit_environment_wins():
    active, other = PyEnvironment(), PyEnvironment()
    with active:
        assert PyVariable("a", PyVtype.Binary, env=None).environment == active
        assert PyVariable("b", PyVtype.Binary, env=other).environment == other
        assert PyVariable("c", PyVtype.Binary, env=Holder(other)).environment == other
        raises_exactly(TypeError, "Expected (Py)Environment", lambda: PyVariable("d", PyVtype.Binary, env=3), "env")
    assert (active.num_variables, other.num_variables) == (1, 2)


def test_each_thread_has_its_own_slot():
    main_env = PyEnvironment()
    seen = {}

    def worker():
        try:
            PyEnvironment._from_ctx()
        except PyNoActiveEnvironmentFoundError as exc:
            seen["before"] = str(exc)
        own = PyEnvironment()
        with own:
            seen["own"] = PyEnvironment._from_ctx() == own and PyEnvironment._from_ctx() != main_env

    with main_env:
        thread = threading.Thread(target=worker)
        thread.start()
        thread.join()
        assert PyEnvironment._from_ctx() == main_env
    assert seen == {"before": NO_ACTIVE, "own": True}


def test_a_thread_ending_inside_a_block_releases_its_environment():
    made = []

    def worker():
        env = PyEnvironment()
        env.__enter__()
        made.append(PyVariable("x", PyVtype.Binary))

    for _ in range(3):
        thread = threading.Thread(target=worker)
        thread.start()
        thread.join()
    assert [str(x) for x in made] == ["x: Binary"] * 3
    assert_inactive()
