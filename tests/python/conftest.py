"""Where the modules under test come from.

OV_BUILD_DIR    a build tree: `_ov` and the test-only `_ov_testing` are both
                imported from it, ahead of any installed `_ov`.
OV_TESTING_DIR  only `_ov_testing` comes from this tree (it is never
                installed); `_ov` is the installed one.
"""

import os
import pathlib
import sys

import pytest

_build_dir = os.environ.get("OV_BUILD_DIR")
_testing_dir = os.environ.get("OV_TESTING_DIR")
if _build_dir:
    sys.path.insert(0, _build_dir)
elif _testing_dir:
    sys.path.append(_testing_dir)


def pytest_configure(config):
    # A stale or missing module must not pass for the one just built, and a
    # missing test-only extension must not turn its tests into skips.
    if _build_dir:
        import _ov

        found = pathlib.Path(_ov.__file__).resolve().parent
        if found != pathlib.Path(_build_dir).resolve():
            raise pytest.UsageError(f"_ov was imported from {found}, not from {_build_dir}")
    if _build_dir or _testing_dir:
        try:
            import _ov_testing  # noqa: F401
        except ImportError as err:
            raise pytest.UsageError(f"the test-only extension is missing: {err}") from err


@pytest.fixture
def env():
    """A fresh environment."""
    from _ov import PyEnvironment

    return PyEnvironment()
