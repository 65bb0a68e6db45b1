"""A first look at the _ov module."""

import _ov

print(f"_ov {_ov.__version__}")
