import _ov


def test_version():
    assert _ov.__version__ == "0.7.2"
