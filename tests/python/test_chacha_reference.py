"""The reference stream that random solutions are compared with is itself
checked against published vectors."""

import chacha_reference as ref


def test_block_function_matches_rfc8439_at_twenty_rounds():
    key = ref.key_from_bytes(bytes(range(32)))
    got = ref.block(key, [1, 0x09000000, 0x4A000000, 0], 20)
    assert bytes(b for w in got for b in w.to_bytes(4, "little")).hex() == (
        "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
        "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e")


def test_twelve_round_stream_of_the_zero_key():
    stream = ref.Stream([0] * 8)
    words = [stream.u32() for _ in range(8)]
    assert bytes(b for w in words for b in w.to_bytes(4, "little")).hex() == (
        "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f")


def test_wide_draw_takes_the_low_word_first():
    a, b = ref.Stream.from_seed(3), ref.Stream.from_seed(3)
    low, high = a.u32(), a.u32()
    assert b.u64() == low | high << 32
