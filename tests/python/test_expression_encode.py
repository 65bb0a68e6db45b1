import numpy as np
import pytest

from _ov import PyDecodeError, PyExpression, PyVariable, PyVtype

from expression_blobs import _packed_f64, _packed_u32, _u32, blob, expression, expression_message, index_blob
from support import Holder

R = PyVtype.Real


@pytest.fixture
def xy(env):
    return PyVariable("x", R, env=env), PyVariable("y", R, env=env)


@pytest.fixture
def e(env, xy):
    x, y = xy
    return expression(env, {(x,): 3.0, (): 1.0, (x, y): -2.0})


def listed(e):
    return [(str(t), c) for t, c in e.items()]


@pytest.mark.parametrize("terms, golden", [
    ({}, "080112051203980101"),
    # 3x - 2xy + 1: 2 variables, offset, linear values, 1 row (x) with column y, linear index x.
    ({("x",): 3.0, (): 1.0, ("x", "y"): -2.0},
     "0801123212300802" "19000000000000f03f" "22080000000000000840" "2801" "320100" "3a0101"
     "420800000000000000c0" "4a0101" "720100" "980101"),
])
def test_golden_blobs(env, xy, terms, golden):
    by_name = {v.name: v for v in xy}
    e = expression(env, {tuple(by_name[n] for n in k): c for k, c in terms.items()})
    assert e.encode(False).hex() == golden


def test_encode_arguments(e):
    plain = e.encode(False)
    assert e.encode() == e.serialize() == e.encode(True) == e.encode(compress=np.bool_(True))
    assert e.encode() != plain
    assert e.encode(compress=None) == e.encode(False, 9) == e.serialize(compress=np.bool_(False)) == plain
    assert e.encode(level=None) == e.encode(level=3)


@pytest.mark.parametrize("kwargs, exc, param", [
    ({"compress": 1}, TypeError, "compress"),
    ({"level": 2.0}, TypeError, "level"),
    ({"level": 2 ** 40}, OverflowError, "level"),
])
def test_encode_argument_errors(e, kwargs, exc, param):
    with pytest.raises(exc) as info:
        e.encode(**kwargs)
    assert info.value.__notes__ == [f"while processing '{param}'"]


@pytest.mark.parametrize("compress", [True, False])
def test_round_trip_in_the_given_environment(env, e, compress):
    for target in (env, Holder(_env=env)):
        back = PyExpression.deserialize(e.encode(compress), target)
        assert type(back) is PyExpression and back is not e
        assert listed(back) == listed(e) and back.environment.id == env.id


def test_round_trip_with_an_environment_blob(env, e):
    env_blob = env.encode()
    first, second = (PyExpression.decode(data=e.encode(), env=env_blob) for _ in range(2))
    assert listed(first) == listed(second) == listed(e)
    assert len({env.id, first.environment.id, second.environment.id}) == 3


def test_expressions_decoded_with_one_environment_blob_do_not_mix(env, e):
    from _ov import PyDifferentEnvsError
    env_blob = env.encode()
    first, second = (PyExpression.decode(e.encode(), env_blob) for _ in range(2))
    with pytest.raises(PyDifferentEnvsError):
        first + second


def test_decode_argument_errors(env, e):
    with pytest.raises(TypeError) as info:
        PyExpression.decode(bytearray(e.encode()), None)
    assert str(info.value) == "'bytearray' object is not an instance of 'bytes'"
    assert info.value.__notes__ == ["while processing 'data'"]
    with pytest.raises(TypeError) as info:
        PyExpression.decode(e.encode(), None)
    assert str(info.value) == (
        "failed to extract enum DecodeEnvData ('Env | Bytes')\n"
        "- variant Env (Env): TypeError: failed to extract field DecodeEnvData::Env.0, caused by "
        "TypeError: Expected (Py)Environment\n"
        "- variant Bytes (Bytes): TypeError: failed to extract field DecodeEnvData::Bytes.0, caused by "
        "TypeError: 'None' is not an instance of 'bytes'")
    assert info.value.__notes__ == ["while processing 'env'"]


def test_damaged_blobs(env, e):
    data = bytearray(e.encode())
    data[-3] ^= 0xFF  # inside the compressed frame; the envelopes stay intact
    with pytest.raises(OSError):
        PyExpression.decode(bytes(data), env)
    with pytest.raises(PyDecodeError, match="^decoding failed: "):
        PyExpression.decode(blob(b"\x12\x01\xff"), env)


def test_indices_from_a_blob_are_checked(env, xy):
    # An index the environment does not hold is refused, not stored.
    with pytest.raises(PyDecodeError, match="^decoding failed: "):
        PyExpression.decode(index_blob({(7,): 1.0}), env)
    assert listed(PyExpression.decode(blob(expression_message({(1,): 2.0})), env)) == [("Linear(y)", 2.0)]


@pytest.mark.parametrize("count", [0, 1, 2, 3])
def test_higher_order_terms_of_fewer_than_three_indices_are_refused(env, xy, count):
    # No product leaves one (0, 1 or 2 factors make the constant, a linear or
    # a quadratic term), so a blob holding one was not written by us.
    x, _ = xy
    message = (_u32(10, 1) + _packed_f64(11, [2.0]) + _packed_u32(12, [x.id] * count) + _packed_u32(13, [count])
               + _u32(19, 1))
    if count == 3:
        assert str(PyExpression.decode(blob(message), env)) == "2 x^3"
        return
    with pytest.raises(PyDecodeError, match=r"^decoding failed: higher-order term 0 has fewer than three indices$"):
        PyExpression.decode(blob(message), env)


def test_docstrings():
    assert PyExpression.encode.__doc__.startswith("Serialize the expression into a compact binary format.\n")
    assert PyExpression.serialize.__doc__ == "Alias for `encode()`.\n\nSee `encode()` for full documentation."
    assert PyExpression.decode.__doc__.startswith("Reconstruct an expression from encoded bytes.\n")
    assert PyExpression.deserialize.__doc__ == "Alias for `decode()`.\n\nSee `decode()` for full documentation."
    assert PyExpression.encode.__text_signature__ == "($self, compress=True, level=3)"
    assert PyExpression.decode.__text_signature__ == "($cls, data, env)"
