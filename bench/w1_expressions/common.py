"""Shared pieces of the W1 workers: the workload data, the measuring loop and
the memory probes. Stdlib and NumPy only, so every side imports it."""

import ctypes
import gc
import time

import numpy as np

BLOCK = 100  # terms per expression of the += workload
SEED = 20240615


class NotBuilt(Exception):
    """A line whose API is missing from the module under test."""


class Data:
    """The numbers every side builds from: n coefficients and their variable
    indices. The += workload cuts the same n terms into n // BLOCK blocks,
    contiguous or from a seeded shuffle of the indices; the single-term +=
    workload visits the indices in that shuffled order."""

    def __init__(self, n):
        self.n = n
        rng = np.random.default_rng(SEED)
        self.coef = rng.uniform(0.5, 1.5, n)
        self.coef_list = self.coef.tolist()
        self.index = np.arange(n, dtype=np.int64)
        self.blocks = n // BLOCK
        # Its own generator, so that the coefficients stay those of the
        # lines without an order.
        self.order = np.random.default_rng(SEED + 1).permutation(n).tolist()

    def block(self, k):
        return range(k * BLOCK, (k + 1) * BLOCK)

    def random_block(self, k):
        return self.order[k * BLOCK:(k + 1) * BLOCK]


_libc = None


def _trim():
    # Hand freed heap pages back so that RSS shows live memory, not the
    # allocator's free lists.
    global _libc
    try:
        if _libc is None:
            _libc = ctypes.CDLL("libc.so.6")
        _libc.malloc_trim(0)
    except (OSError, AttributeError):
        pass


def _status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return None


def _reset_peak():
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def settle():
    gc.collect()
    _trim()
    return _status("VmRSS")


def _run(build, with_memory):
    base = settle() if with_memory else None
    peak_ok = with_memory and _reset_peak()
    gc.disable()
    start = time.perf_counter()
    result = build()
    elapsed = time.perf_counter() - start
    gc.enable()
    if not with_memory:
        return elapsed, None
    peak = _status("VmHWM") - base if peak_ok else None
    memory = {"peak": peak, "kept": settle() - base}
    del result
    return elapsed, memory


def measure(build, repeat, budget, report):
    """Runs build() up to `repeat` times (more while the time spent stays
    under `budget` seconds) with the cyclic GC off, as timeit does, and calls
    report() with the figures so far after every run. The first two runs also
    measure the RSS growth: its peak while building and what is kept while the
    result is alive. The second run's figures replace the first's, since a
    first build may also fill caches inside its inputs."""
    best, spent, runs, memory = None, 0.0, 0, None
    while runs < repeat and (runs == 0 or spent + best < budget):
        settle()
        elapsed, mem = _run(build, with_memory=runs < 2)
        best = elapsed if best is None else min(best, elapsed)
        spent += elapsed
        runs += 1
        memory = mem or memory
        report({"time": best, "runs": runs, "warm_memory": runs > 1, **memory})
