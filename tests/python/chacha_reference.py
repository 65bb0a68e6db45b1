"""A slow, plain reference of the sample stream behind random solutions.

ChaCha with a 64-bit block counter (words 12-13) and a 64-bit stream number
(words 14-15), keyed from a 64-bit seed by the PCG32 output function, and the
two uniform draws made from it. Tests compare the module's random solutions
with what this file computes, value for value.
"""

import math
import struct

MASK32 = 0xFFFFFFFF
MASK64 = 0xFFFFFFFFFFFFFFFF
CONSTANTS = (0x61707865, 0x3320646E, 0x79622D32, 0x6B206574)


def _rotl(x, n):
    return ((x << n) | (x >> (32 - n))) & MASK32


def _quarter(s, a, b, c, d):
    s[a] = (s[a] + s[b]) & MASK32
    s[d] = _rotl(s[d] ^ s[a], 16)
    s[c] = (s[c] + s[d]) & MASK32
    s[b] = _rotl(s[b] ^ s[c], 12)
    s[a] = (s[a] + s[b]) & MASK32
    s[d] = _rotl(s[d] ^ s[a], 8)
    s[c] = (s[c] + s[d]) & MASK32
    s[b] = _rotl(s[b] ^ s[c], 7)


def block(key, words12_15, rounds):
    """The 16 output words for 8 key words and the 4 words 12-15."""
    initial = list(CONSTANTS) + list(key) + list(words12_15)
    s = initial[:]
    for _ in range(rounds // 2):
        _quarter(s, 0, 4, 8, 12)
        _quarter(s, 1, 5, 9, 13)
        _quarter(s, 2, 6, 10, 14)
        _quarter(s, 3, 7, 11, 15)
        _quarter(s, 0, 5, 10, 15)
        _quarter(s, 1, 6, 11, 12)
        _quarter(s, 2, 7, 8, 13)
        _quarter(s, 3, 4, 9, 14)
    return [(x + y) & MASK32 for x, y in zip(s, initial)]


def expand_seed(seed):
    """Eight key words: PCG32 outputs, the state advanced before each."""
    s = seed & MASK64
    key = []
    for _ in range(8):
        s = (s * 0x5851F42D4C957F2D + 0xA17654E46FBE17F3) & MASK64
        word = ((((s >> 18) ^ s) >> 27) & MASK32)
        rot = s >> 59
        key.append(((word >> rot) | (word << ((32 - rot) & 31))) & MASK32)
    return key


def key_from_bytes(data):
    assert len(data) == 32
    return list(struct.unpack("<8I", data))


class Stream:
    """ChaCha12 words for counter 0, 1, 2, ... of stream 0."""

    def __init__(self, key, rounds=12):
        self.key = list(key)
        self.rounds = rounds
        self.counter = 0
        self.buffer = []

    @classmethod
    def from_seed(cls, seed):
        return cls(expand_seed(seed))

    def u32(self):
        if not self.buffer:
            c = self.counter
            self.buffer = block(self.key, [c & MASK32, c >> 32, 0, 0], self.rounds)
            self.counter = (c + 1) & MASK64
        return self.buffer.pop(0)

    def u64(self):
        low = self.u32()
        return low | (self.u32() << 32)


def top_bit(stream):
    return stream.u32() >> 31


def uniform_int(stream, lo, hi):
    """An integer of [lo, hi] (lo <= hi, both signed 64-bit)."""
    rng = (hi - lo + 1) & MASK64
    if rng == 0:
        x = stream.u64()
        return x - (1 << 64) if x >> 63 else x
    threshold = ((1 << 64) - rng) % rng
    while True:
        product = stream.u64() * rng
        if product & MASK64 >= threshold:
            return lo + (product >> 64)


M = 1.0 - 2.0 ** -52


def _next_down(x):
    return struct.unpack("<d", struct.pack("<q", struct.unpack("<q", struct.pack("<d", x))[0] - 1))[0]


def real_scale(lo, hi):
    """The scale of [lo, hi], or the failure text of the bounds."""
    if not hi >= lo:
        return "low > high (or equal if exclusive) in uniform distribution"
    if math.isinf(hi - lo):
        return "Non-finite range in uniform distribution"
    scale = (hi - lo) / M
    while lo + scale * M > hi:
        scale = _next_down(scale)
    return scale


def uniform_real(stream, lo, scale):
    # Python rounds the product and the sum one at a time, as the module must.
    return (stream.u64() >> 12) * 2.0 ** -52 * scale + lo
