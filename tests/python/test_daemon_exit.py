"""The interpreter exits cleanly while daemon threads are inside a call of the
module that runs Python code: at exit the interpreter ends such a thread where
it waits for the interpreter lock, which unwinds through the module's frames."""
import pytest

from support import run_fresh

PRELUDE = """
import threading, time
import _ov as ov

def spin(*args):
    while True:
        pass

def start(target, *args):
    for _ in range(8):
        threading.Thread(target=target, args=args, daemon=True).start()
"""

ROUTES = {
    "filter predicate": """
with ov.PyEnvironment():
    x = ov.PyVariable("x", ov.PyVtype.Binary)
start((x + 1).filter, spin)
""",
    "quicksum generator": """
def endless():
    yield 1
    spin()
start(lambda: ov.quicksum(endless()))
""",
    "__float__ of an operand": """
class Spinning:
    def __float__(self):
        spin()
with ov.PyEnvironment():
    x = ov.PyVariable("x", ov.PyVtype.Binary)
start(lambda: x * Spinning())
""",
    "transformation pass": """
class Spinning(ov.PyTransformationPass):
    def name(self): return "t"
    def requires(self): return []
    def invalidates(self): return []
    def _forward(self, model, ctx): spin()
m = ov.PyModel("m", ov.PySense.Min, None)
start(lambda: ov.PyPassManager([Spinning()]).run(m))
""",
}


@pytest.mark.parametrize("route", ROUTES)
def test_exit_while_daemon_threads_run_python_code_in_a_call(route):
    script = PRELUDE + ROUTES[route] + "time.sleep(0.2)\n"
    # Each run ends the threads at a different point: some runs exit before any is ended.
    for _ in range(5):
        done = run_fresh(script, timeout=60)
        assert (done.returncode, done.stderr) == (0, "")
