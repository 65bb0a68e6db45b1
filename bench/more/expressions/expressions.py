"""Building expressions from Python: quicksum of 10^6 terms (from lists and
from NumPy arrays of variables, of `c * x` products and of coefficients),
`e += x` loops, 10^4 `+=` of 100-term expressions, and 10^6 small
expressions (`c * x`, `x * 2.0`, `2.0 * x + 1`) kept in a list. Prints ns per term
(best of a few runs) and the memory per term above what the inputs already
use, each case in a fresh process so that one case's heap does not hide
another's.

bench/run.py --workloads expressions (or, with _ov on PYTHONPATH,
python bench/more/expressions/expressions.py [case ...])

Memory, per term, from the first run: "held" is the growth of the resident
set with the result alive (free heap pages handed back), "peak" the growth
of the peak resident set during the run; a linear term is stored in 16 bytes
(a 32-bit index and a 64-bit coefficient, padded), so 24 bytes per term is
the term plus half.
"""

import ctypes
import gc
import os
import subprocess
import sys
import time

N = 1_000_000
REPEAT = 5
TERM_BYTES = 16


def _status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(field)


def _reset_peak():
    # Free heap pages go back to the system first, so that memory the run
    # reuses shows up as growth rather than hiding in the heap.
    gc.collect()
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def _setup(case):
    import numpy as np
    from _ov import PyEnvironment, PyExpression, PyVariable, PyVtype, quicksum

    env = PyEnvironment()
    xs = [PyVariable(f"x{i}", PyVtype.Real, env=env) for i in range(N)]
    coefs = np.linspace(0.5, 2.5, N)
    if case == "quicksum list of variables":
        data = xs
        return N, lambda: quicksum(data)
    if case == "quicksum list of c*x":
        data = [c * x for c, x in zip(coefs.tolist(), xs)]
        return N, lambda: quicksum(data)
    if case == "list of c*x":
        pairs = list(zip(coefs.tolist(), xs))
        return N, lambda: [c * x for c, x in pairs]
    if case == "quicksum([c*x for ...])":
        pairs = list(zip(coefs.tolist(), xs))
        return N, lambda: quicksum([c * x for c, x in pairs])
    if case == "list of x * 2.0":
        return N, lambda: [x * 2.0 for x in xs]
    if case == "list of 2.0 * x + 1":
        return N, lambda: [2.0 * x + 1 for x in xs]
    if case == "quicksum object array of variables":
        data = np.array(xs, dtype=object)
        return N, lambda: quicksum(data)
    if case == "quicksum object array of c*x":
        data = np.array([c * x for c, x in zip(coefs.tolist(), xs)], dtype=object)
        return N, lambda: quicksum(data)
    if case == "quicksum float array (offset only)":
        data = coefs
        return N, lambda: quicksum(data, start=PyExpression(env=env))
    if case == "e += x loop":
        def run():
            e = PyExpression(env=env)
            for x in xs:
                e += x
            return e
        return N, run
    if case == "e += c * x loop":
        pairs = list(zip(coefs.tolist(), xs))

        def run():
            e = PyExpression(env=env)
            for c, x in pairs:
                e += c * x
            return e
        return N, run
    if case == "10^4 += of 100-term expressions":
        blocks = [quicksum(xs[i:i + 100]) for i in range(0, N, 100)]

        def run():
            e = PyExpression(env=env)
            for b in blocks:
                e += b
            return e
        return N, run
    if case == "operators: sum(c*x) by +":
        pairs = list(zip(coefs.tolist(), xs))

        def run():
            e = PyExpression(env=env)
            for c, x in pairs:
                e = e + c * x
            return e
        return N, run
    raise SystemExit(f"unknown case {case!r}")


CASES = [
    "quicksum list of variables",
    "quicksum list of c*x",
    "list of c*x",
    "quicksum([c*x for ...])",
    "list of x * 2.0",
    "list of 2.0 * x + 1",
    "quicksum object array of variables",
    "quicksum object array of c*x",
    "quicksum float array (offset only)",
    "e += x loop",
    "e += c * x loop",
    "10^4 += of 100-term expressions",
]


def child(case):
    terms, run = _setup(case)
    # Memory from a first run on a trimmed heap; time from the runs after it.
    _reset_peak()
    before = _status_kib("VmRSS")
    result = run()
    peak = _status_kib("VmHWM") - before
    _reset_peak()
    held = _status_kib("VmRSS") - before
    del result
    best = float("inf")
    for _ in range(REPEAT):
        start = time.perf_counter_ns()
        result = run()
        best = min(best, time.perf_counter_ns() - start)
        del result
    print(f"{best / terms:.1f} {best / 1e9:.4f} {held * 1024 / terms:.1f} {peak * 1024 / terms:.1f}")


def main():
    cases = sys.argv[1:] or CASES
    print(f"{'case (10^6 terms)':<40}{'ns/term':>10}{'s':>10}{'held B/term':>13}{'peak B/term':>13}")
    for case in cases:
        out = subprocess.run([sys.executable, __file__, "--child", case], capture_output=True, text=True,
                             env=os.environ)
        if out.returncode != 0:
            print(f"{case:<40} failed: {out.stderr.strip().splitlines()[-1:]}")
            continue
        ns, secs, held, peak = out.stdout.split()
        print(f"{case:<40}{ns:>10}{secs:>10}{held:>13}{peak:>13}")
    print(f"(a linear term is {TERM_BYTES} bytes; time: best of {REPEAT} runs after a first one, which gives the memory)")


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--child":
        child(sys.argv[2])
    else:
        main()
