import sys
import types

import pytest

testing = pytest.importorskip("_ov_testing")
# The test extension's own copy of the module raises its own exception classes.
ov_copy = testing.make_ov_module()


class Outer:
    class Pass:
        @classmethod
        def _backward(cls, artifact, solution):
            return (cls.__qualname__, artifact, solution)


class Failing:
    @staticmethod
    def _backward(artifact, solution):
        raise KeyError("lost")


@pytest.fixture
def passes_module(monkeypatch):
    module = types.ModuleType("backward_passes")
    module.Outer = Outer
    module.Failing = Failing
    # A dotted qualified name is looked up as one attribute of the module.
    setattr(module, "Outer.Pass", Outer.Pass)
    monkeypatch.setitem(sys.modules, "backward_passes", module)
    return module


def test_calls_the_class_level_backward(passes_module):
    assert testing.class_backward("backward_passes", "Outer.Pass", "a", "s") == ("Outer.Pass", "a", "s")


@pytest.mark.parametrize(
    "module, qualname, kind, text",
    [
        ("no_such_module_here", "X", "ModuleNotFoundError", "No module named 'no_such_module_here'"),
        ("backward_passes", "Missing", "AttributeError", "module 'backward_passes' has no attribute 'Missing'"),
        ("backward_passes", "Failing", "KeyError", "'lost'"),
    ],
)
def test_python_failures_become_core_errors_with_the_exception_as_cause(passes_module, module, qualname, kind, text):
    with pytest.raises(ov_copy.PyOrvoModelError) as info:
        testing.class_backward(module, qualname, None, None)
    assert str(info.value) == f"internal OrvoModel error: '{kind}: {text}'"
    assert isinstance(info.value.__cause__, Exception) and str(info.value.__cause__) == text
