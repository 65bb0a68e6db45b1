"""Adding variables one by one from Python: ns per variable for 10^5 new
variables, next to the no-op method call of the binding layer
(call.py beside this file) and the plain C call beneath it.

Needs the test-only extension: bench/run.py --workloads variables
"""

import time

import _ov_testing as T
from _ov import PyEnvironment, PyVariable, PyVtype

from call import per_call_ns

COUNT = 100_000
REPEAT = 7


def ns_per_variable(add):
    names = [f"x{i}" for i in range(COUNT)]  # made outside the timed loop
    best = float("inf")
    for _ in range(REPEAT):
        env = PyEnvironment()
        start = time.perf_counter_ns()
        add(env, names)
        best = min(best, (time.perf_counter_ns() - start) / COUNT)
        assert env.num_variables == COUNT
    return best


def explicit_env(env, names):
    binary = PyVtype.Binary
    for name in names:
        PyVariable(name, binary, env=env)


def active_env(env, names):
    binary = PyVtype.Binary
    with env:
        for name in names:
            PyVariable(name, binary)


def with_bounds(env, names):
    real = PyVtype.Real
    for name in names:
        PyVariable(name, real, env=env, lower=-1.0, upper=2.5)


def main():
    plain, _ = per_call_ns("plain.noop()", {"plain": T.Plain()})
    wrapped, _ = per_call_ns("probe.noop()", {"probe": T.Probe(1)})
    print(f"{'operation':<44}{'ns':>10}   (best of {REPEAT} runs of {COUNT} variables)")
    print(f"{'plain C no-op method':<44}{plain:>10.1f}")
    print(f"{'no-op method through the binding layer':<44}{wrapped:>10.1f}")
    for label, add in [("PyVariable(name, Binary, env=env)", explicit_env),
                       ("PyVariable(name, Binary) inside with env", active_env),
                       ("PyVariable(name, Real, env=env, lower, upper)", with_bounds)]:
        print(f"{label:<44}{ns_per_variable(add):>10.1f}")


if __name__ == "__main__":
    main()
