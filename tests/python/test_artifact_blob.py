import itertools
import random
import struct

import pytest

import _ov_testing as T

O = T.make_ov_module()  # the test extension raises its own copy's exceptions

TAG = "orvo_model::PyTransformationPassAdapterArtifact"


def field(data):
    return struct.pack(">I", len(data)) + data


def inner(module=b"m", qualname=b"P", version=1):
    return b"PTB1" + bytes([version]) + field(module) + field(qualname)


def outer(module=b"m", qualname=b"A", payload=b"xy", block=None, version=1):
    block = inner() if block is None else block
    return b"PTA1" + bytes([version]) + field(module) + field(qualname) + field(payload) + field(block)


EXAMPLE = bytes.fromhex("50544131 01 00000001 6D 00000001 41 00000002 7879 0000000F"
                        "50544231 01 00000001 6D 00000001 50")


def test_example_round_trip():
    assert T.write_adapter_blob("m", "A", b"xy", "m", "P") == EXAMPLE == outer()
    assert T.read_adapter_blob(TAG, EXAMPLE) == ("m", "A", b"xy", "m", "P")


def test_names_and_payloads_round_trip():
    payload = bytes(range(256)) * 3
    blob = T.write_adapter_blob("pkg.mod\u00e9", "Outer.Artifact", payload, "", "\U0001F6E2")
    assert blob == outer("pkg.mod\u00e9".encode(), b"Outer.Artifact", payload, inner(b"", "\U0001F6E2".encode()))
    assert T.read_adapter_blob(TAG, blob) == ("pkg.mod\u00e9", "Outer.Artifact", payload, "", "\U0001F6E2")


def test_trailing_bytes_are_ignored():
    blob = outer(block=inner() + b"zz") + b"tail"
    assert T.read_adapter_blob(TAG, blob) == ("m", "A", b"xy", "m", "P")


def read_error(data, tag=TAG):
    with pytest.raises(O.PyTransformError) as info:
        T.read_adapter_blob(tag, data)
    return str(info.value)


def decoding(message):
    return "transformation error: decoding failed: " + message


# The full table of texts is in the C++ tests; these show how they reach Python.
@pytest.mark.parametrize("data, message", [
    (b"PTA1", "invalid artifact header"),
    (b"PTA1\x01", "truncated artifact field length"),
    (outer(version=0), "unsupported artifact version: 0"),
    (outer()[:-1], "truncated artifact field content"),
    (b"PTA1\x01" + field(b"") * 4, "invalid artifact header"),
    (outer(block=inner(version=2)), "unsupported artifact version: 2"),
    (outer(block=inner(qualname=b"P\xe2\x82")), "incomplete utf-8 byte sequence from index 1"),
])
def test_read_failures(data, message):
    assert read_error(data) == decoding(message)


def test_tag_is_compared_first():
    for tag in (TAG[:-1] + "T", TAG.lower(), ""):
        assert read_error(b"", tag) == (
            f"transformation error: artifact type mismatch: expected '{TAG}', found '{tag}'")


def python_verdict(data):
    """The text of a name field's UTF-8 fault, as Python's decoder finds it."""
    try:
        data.decode("utf-8")
        return None
    except UnicodeDecodeError as err:
        if err.reason == "unexpected end of data":
            return f"incomplete utf-8 byte sequence from index {err.start}"
        return f"invalid utf-8 sequence of {err.end - err.start} bytes from index {err.start}"


def name_samples():
    yield from (bytes(p) for p in itertools.product(range(256), repeat=1))
    yield from (b"a" + bytes(p) for p in itertools.product(range(0x80, 0x100), repeat=2))
    rng = random.Random(7)
    leads = [0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5]
    for _ in range(20000):
        yield bytes([rng.choice(leads)] + [rng.randrange(0x70, 0xC8) for _ in range(rng.randrange(1, 5))])


def test_name_faults_agree_with_pythons_decoder():
    for name in name_samples():
        expected = python_verdict(name)
        blob = outer(module=name)
        if expected is None:
            assert T.read_adapter_blob(TAG, blob)[0] == name.decode()
        else:
            assert read_error(blob) == decoding(expected), name
