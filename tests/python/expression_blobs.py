"""Expressions for tests, built by decoding hand-written expression messages.

`expression(env, {(): 1.0, (x,): 3.0, (x, y): 2.0, (x, y, z): 4.0})` stores
exactly the given terms (no product rules apply), so tests of the queries and
transforms do not depend on the arithmetic operators.
"""

import struct

from _ov import PyExpression


def _varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def _field(number, wire_type, body):
    return _varint(number << 3 | wire_type) + body


def _u32(number, value):
    return _field(number, 0, _varint(value)) if value else b""


def _bytes(number, data):
    return _field(number, 2, _varint(len(data)) + data) if data else b""


def _packed_u32(number, values):
    return _bytes(number, b"".join(_varint(v) for v in values))


def _packed_f64(number, values):
    return _bytes(number, b"".join(struct.pack("<d", v) for v in values))


def expression_message(terms):
    """A version-1 expression message; keys are tuples of variable indices."""
    offset = terms.get((), 0.0)
    linear = sorted((k[0], c) for k, c in terms.items() if len(k) == 1)
    rows = {}
    for k, c in terms.items():
        if len(k) == 2:
            rows.setdefault(min(k), []).append((max(k), c))
    higher = [(sorted(k), c) for k, c in terms.items() if len(k) > 2]
    msg = _field(3, 1, struct.pack("<d", offset)) if offset != 0.0 else b""
    msg += _packed_f64(4, [c for _, c in linear])
    msg += _u32(5, len(rows))
    msg += _packed_u32(6, sorted(rows))
    msg += _packed_u32(7, [col for r in sorted(rows) for col, _ in sorted(rows[r])])
    msg += _packed_f64(8, [c for r in sorted(rows) for _, c in sorted(rows[r])])
    msg += _packed_u32(9, [len(rows[r]) for r in sorted(rows)])
    msg += _u32(10, len(higher))
    msg += _packed_f64(11, [c for _, c in higher])
    msg += _packed_u32(12, [i for k, _ in higher for i in k])
    msg += _packed_u32(13, [len(k) for k, _ in higher])
    msg += _packed_u32(14, [i for i, _ in linear])
    return msg + _u32(19, 1)


def blob(message):
    """The message in the uncompressed version-1 envelope."""
    return _u32(1, 1) + _bytes(2, _bytes(2, message))


def index_blob(terms):
    return blob(expression_message(terms))


def expression(env, terms):
    """An expression of `env` holding exactly `terms` ({(var, ...): coefficient})."""
    return PyExpression.decode(index_blob({tuple(v.id for v in k): c for k, c in terms.items()}), env)
