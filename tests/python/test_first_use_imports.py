"""Imports the module makes on first use (NumPy's C interface, the datetime
interface) run Python code: an `__import__` hook may call back into the
module while the import runs, and NumPy may be missing or broken. Each case
runs in a new interpreter, where nothing has been imported yet."""
import ast

import pytest

from support import run_fresh

OUTCOME = """
import builtins
import _ov

def outcome(call):
    try:
        return ("ok", call())
    except Exception as e:
        return (type(e).__name__, str(e))
"""

# The hook calls back once, while the import named by `trigger` runs; with
# `propagate` the inner call's exception leaves the hook and fails the import.
REENTERED = OUTCOME + """
{setup}
call = lambda: {call}
inner = []
original = builtins.__import__

def hook(name, *args, **kwargs):
    if {trigger}:
        builtins.__import__ = original
        if {propagate}:
            call()
        inner.append(outcome(call))
    return original(name, *args, **kwargs)

builtins.__import__ = hook
outer = outcome(call)
builtins.__import__ = original
print(repr((inner, outer, outcome(call))))
"""

REENTRY = ("RuntimeError", "one-time initialisation re-entered on the same thread")

INITIALISERS = {
    "numpy": dict(setup="import numpy as np\n_ov.PyEnvironment().__enter__()",
                  call="str(_ov.quicksum(np.zeros(2) + 1.5))", trigger='"multiarray" in name', result="3"),
    "datetime": dict(setup="t = _ov.PyTimer.start().stop()",
                     call="type(t.start).__name__", trigger='name == "datetime"', result="datetime"),
}


def run(script):
    done = run_fresh(script)
    assert done.returncode == 0, done.stderr
    return ast.literal_eval(done.stdout)


@pytest.mark.parametrize("name", INITIALISERS)
def test_initialiser_reentered_from_an_import_hook(name):
    case = INITIALISERS[name]
    script = REENTERED.format(setup=case["setup"], call=case["call"], trigger=case["trigger"], propagate=False)
    inner, outer, later = run(script)
    assert inner == [REENTRY]
    assert outer == later == ("ok", case["result"])


# The inner call's error fails the import, which fails the first
# initialisation (NumPy's load passes the exception on as it is, the datetime
# interface's replaces it); the failure is not kept, so the next call makes it
# anew.
@pytest.mark.parametrize("name, failure", [
    ("numpy", REENTRY),
    ("datetime", ("ImportError", 'PyCapsule_Import could not import module "datetime"')),
])
def test_initialiser_failed_by_a_reentry_is_retried(name, failure):
    case = INITIALISERS[name]
    script = REENTERED.format(setup=case["setup"], call=case["call"], trigger=case["trigger"], propagate=True)
    inner, outer, later = run(script)
    assert inner == []
    assert outer == failure
    assert later == ("ok", case["result"])


# An exception that is no Exception, raised by an import hook while NumPy's
# interface loads, leaves the call as it was raised (and never ends the
# process from inside the load).
@pytest.mark.parametrize("raised", ["KeyboardInterrupt()", "SystemExit(7)"])
def test_numpy_load_passes_a_base_exception_through(raised):
    script = OUTCOME + f"""
import numpy as np
_ov.PyEnvironment().__enter__()
original = builtins.__import__

def hook(name, *args, **kwargs):
    if "multiarray" in name:
        builtins.__import__ = original
        raise {raised}
    return original(name, *args, **kwargs)

builtins.__import__ = hook
try:
    _ov.quicksum(np.zeros(1))
except BaseException as e:
    print(repr((repr(e), outcome(lambda: str(_ov.quicksum(np.zeros(1) + 1))))))
"""
    assert run(script) == (raised, ("ok", "1"))


WITHOUT_NUMPY = """
import operator
import sys
sys.modules["numpy"] = None
""" + OUTCOME + """
m = _ov.PyModel("m", _ov.PySense.Min, None)
x = m.add_variable("x")
m.objective = x + 1
sol = _ov.PySolution.from_random(2, 1, None, m, None, None)
calls = {
    "solution counts": lambda: sol.counts,
    "solution objective values": lambda: sol.obj_values,
    "solution set objective values": lambda: setattr(sol, "obj_values", [1.0, 2.0]),
    "solution from arrays": lambda: _ov.PySolution.from_arrays([[1.0]], None, None, m, None, None, None, None, None),
    "expression evaluate": lambda: (x + 1).evaluate(sol),
    "model add variables": lambda: m.add_variables("y", 2),
    "model add constraints": lambda: m.add_constraints([x <= 1], None),
    "collection += list": lambda: operator.iadd(_ov.PyConstraintCollection(), [x <= 1]),
    "model constraints += list": lambda: operator.iadd(m.constraints, [x <= 1]),
    "qubo matrix": lambda: _ov.PyQuboTranslator.from_ov(m).matrix,
    "qubo to model": lambda: _ov.PyQuboTranslator.to_ov([[1.0]], None, None, None, None),
    "bqm to model": lambda: _ov.PyBqmTranslator.to_ov(["a"], _ov.PyVtype.Binary, 0.0, [], [], [], [], [], None),
}
failed = {name: outcome(call) for name, call in calls.items()}
del sys.modules["numpy"]
print(repr((failed, outcome(lambda: type(m.add_variables("y", 2)).__name__))))
"""


@pytest.fixture(scope="module")
def without_numpy():
    return run(WITHOUT_NUMPY)


@pytest.mark.parametrize("call", [
    "solution counts", "solution objective values", "solution set objective values", "solution from arrays",
    "expression evaluate", "model add variables", "model add constraints", "collection += list",
    "model constraints += list", "qubo matrix", "qubo to model", "bqm to model",
])
def test_numpy_that_cannot_be_imported(without_numpy, call):
    failed, _ = without_numpy
    assert failed[call] == ("ModuleNotFoundError", "No module named 'numpy.core'; 'numpy' is not a package")


# A failed load is not kept: NumPy made importable again is loaded.
def test_numpy_is_loaded_after_a_failed_load(without_numpy):
    _, later = without_numpy
    assert later == ("ok", "ndarray")
