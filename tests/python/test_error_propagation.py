"""Exceptions that are not `Exception`s (Ctrl-C, sys.exit, a closed generator)
raised in Python code the module calls leave the call as they were raised:
never wrapped, replaced or swallowed, so `except Exception` cannot catch them."""
import pytest

testing = pytest.importorskip("_ov_testing")
import transform_passes as tp  # noqa: E402

ov = tp.ov


def raising(exc):
    def hook(*args, **kwargs):
        raise exc
    return hook


class Forward(tp.ScaleObjective):
    error = None

    def _forward(self, model, ctx):
        raise Forward.error


class Requires(tp.ScaleObjective):
    error = None

    def requires(self):
        raise Requires.error


class Analysis(tp.CountVariables):
    error = None

    def _run(self, model, ctx):
        raise Analysis.error


class Backward(tp.ScaleObjective):
    error = None

    @classmethod
    def _backward(cls, artifact, solution):
        raise Backward.error


class Number:
    """A number whose conversions raise."""

    def __init__(self, exc):
        self.exc = exc

    def __float__(self):
        raise self.exc

    def __index__(self):
        raise self.exc


class Holder:
    """An object whose `_expr` and `_v` look-ups raise."""

    def __init__(self, exc):
        self.exc = exc

    def __getattr__(self, name):
        raise self.exc


def inplace(exc, operand):
    e = tp.small_model().objective
    e += operand(exc)
    return e


def inplace_power(exc):
    e = tp.small_model().objective
    e **= Number(exc)
    return e


class Passes:
    """A sequence whose length cannot be taken."""

    def __init__(self, exc):
        self.exc = exc

    def __len__(self):
        raise self.exc

    def __getitem__(self, i):
        raise IndexError(i)


def run(*passes):
    return ov.PyPassManager(list(passes)).run(tp.small_model())


def backward(exc):
    Backward.error = exc
    out = run(Backward())
    solution = ov.PySolution.from_dict({"x": 1, "y": 0}, out.model.environment, None, None, None, None, None, None)
    return out.record.backward(solution)


def set_and_run(cls, exc):
    cls.error = exc
    return run(cls())


def variable():
    return tp.small_model().get_variable("x")


def solution():
    return ov.PySolution.from_dict({"x": 1}, variable().environment, None, None, None, None, None, None)


CALLS = {
    "forward": lambda exc: set_and_run(Forward, exc),
    "requires": lambda exc: set_and_run(Requires, exc),
    "analysis": lambda exc: set_and_run(Analysis, exc),
    "if-else condition": lambda exc: ov.PyIfElsePass(raising(exc), [], [], "ie").run(tp.small_model(),
                                                                                      ov.PyPassContext()),
    "if-else in a run": lambda exc: run(ov.PyIfElsePass(raising(exc), [tp.ScaleObjective()], [], "ie")),
    "expression filter": lambda exc: tp.small_model().objective.filter(raising(exc)),
    "solution filter": lambda exc: solution().filter(raising(exc)),
    "backward": backward,
    "__float__ of an operand": lambda exc: variable() * Number(exc),
    "__float__ of a bound": lambda exc: tp.small_model().add_variable("z", vtype=ov.PyVtype.Real,
                                                                      lower=Number(exc)),
    "__index__ of a shape": lambda exc: tp.small_model().add_variables("n", Number(exc)),
    "__index__ in a shape": lambda exc: tp.small_model().add_variables("n", (2, Number(exc))),
    "__index__ in a comparison": lambda exc: ov.PyVtype.Binary == Number(exc),
    "__index__ of a sample row": lambda exc: solution()[Number(exc)],
    "__index__ of a sample key": lambda exc: solution().samples[0][Number(exc)],
    "__len__ of a pass list": lambda exc: ov.PyPassManager(Passes(exc)),
    "_expr of an operand": lambda exc: variable() + Holder(exc),
    "_expr of an in-place operand": lambda exc: inplace(exc, Holder),
    "__float__ of an in-place operand": lambda exc: inplace(exc, Number),
    "__index__ of an in-place exponent": inplace_power,
    "_expr of a quicksum item": lambda exc: ov.quicksum([variable(), Holder(exc)]),
    "_expr of a quicksum's only item": lambda exc: ov.quicksum([Holder(exc)]),
}


@pytest.mark.parametrize("make", [lambda: KeyboardInterrupt("ctrl-c"), lambda: SystemExit(3), GeneratorExit],
                         ids=["KeyboardInterrupt", "SystemExit", "GeneratorExit"])
@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_leaves_the_call_unchanged(call, make):
    exc = make()
    with pytest.raises(BaseException) as info:
        try:
            call(exc)
        except Exception as swallowed:
            pytest.fail(f"caught as an Exception: {swallowed!r}")
    assert info.value is exc
    assert exc.__cause__ is None and not hasattr(exc, "__notes__")
