"""Cost of the call wrapper: a no-op method and a binary operator through the
binding layer, next to the same operations as plain C functions.

Needs the test-only extension: bench/run.py --workloads call
"""

import statistics
import timeit

import _ov_testing as T


def per_call_ns(stmt, env, number=200_000, repeat=15):
    times = timeit.repeat(stmt, globals=env, number=number, repeat=repeat)
    return min(times) / number * 1e9, statistics.median(times) / number * 1e9


def main():
    env = {"probe": T.Probe(1), "plain": T.Plain(), "T": T}
    cases = [
        ("no-op method", "plain.noop()", "probe.noop()"),
        ("binary operator", "plain + 1", "probe + 1"),
        ("reflected operator", "1 + plain", "1 + probe"),
    ]
    print(f"{'operation':<22}{'plain C':>12}{'wrapped':>12}{'overhead':>12}   (ns per call, best of 15)")
    for name, plain_stmt, wrapped_stmt in cases:
        plain_best, _ = per_call_ns(plain_stmt, env)
        wrapped_best, _ = per_call_ns(wrapped_stmt, env)
        print(f"{name:<22}{plain_best:>12.1f}{wrapped_best:>12.1f}{wrapped_best - plain_best:>12.1f}")


if __name__ == "__main__":
    main()
