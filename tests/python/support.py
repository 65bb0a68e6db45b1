"""Small helpers shared by the test modules."""
import os
import subprocess
import sys
import threading


def fresh_env(**env):
    """This interpreter's environment with its module path, for a child interpreter."""
    return dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), OPENBLAS_NUM_THREADS="1", **env)


def run_fresh(script, timeout=120, **env):
    """Runs `script` in a new interpreter with this one's module path (and the
    given extra environment variables)."""
    return subprocess.run([sys.executable, "-c", script], env=fresh_env(**env), capture_output=True, text=True,
                          timeout=timeout)


def start_fresh(script, **env):
    """Starts `script` in a new interpreter as run_fresh would run it; the
    caller collects it with communicate()."""
    return subprocess.Popen([sys.executable, "-c", script], env=fresh_env(**env), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def raised_on_a_thread(stack_bytes, call, recursion_limit=None):
    """What `call()` raises (any exception, handed over as it is) on a new thread with a stack of
    `stack_bytes` (0: the default size), under `recursion_limit` while it runs; None when it raises nothing."""
    raised = []

    def body():
        try:
            call()
        except BaseException as exc:  # noqa: B036 - handed to the caller as it is
            raised.append(exc)

    previous = threading.stack_size(stack_bytes), sys.getrecursionlimit()
    sys.setrecursionlimit(recursion_limit or previous[1])
    try:
        thread = threading.Thread(target=body)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous[0])
        sys.setrecursionlimit(previous[1])
    return raised[0] if raised else None


def chain_bottom(error):
    """The exception at the bottom of `error`'s `__cause__` chain (`error` itself when it has no cause)."""
    while error.__cause__ is not None:
        error = error.__cause__
    return error


def outcome(done):
    """A finished child run as (return code, the words it printed, the end of
    its stderr), the form the child-interpreter tests compare."""
    return done.returncode, done.stdout.split(), done.stderr[-3000:]


def run_with_memory_cap(script, limit, timeout=120):
    """Runs `script` in a new interpreter (this one's module path) whose address
    space is capped at `limit` bytes. Under the sanitizer, which reserves
    terabytes of address space, single allocations are capped instead."""
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        options = os.environ.get("ASAN_OPTIONS", "") + f":max_allocation_size_mb={limit >> 20}"
        return run_fresh(script, timeout, ASAN_OPTIONS=options)
    script = f"import resource\nresource.setrlimit(resource.RLIMIT_AS, ({limit}, {limit}))\n" + script
    return run_fresh(script, timeout)


# Orders for removing every entry of n one at a time, as the positions taken.
REMOVAL_ORDERS = {
    "index": lambda n: [0] * n,
    "reverse": lambda n: [n - 1 - i for i in range(n)],
    "both ends": lambda n: [0 if i % 2 else n - 1 - i for i in range(n)],
    "middle": lambda n: [(n - i) // 2 for i in range(n)],
}


class Holder:
    """An object that carries the given attributes, such as `_expr` or `_v`."""

    def __init__(self, **attrs):
        self.__dict__.update(attrs)


class Floaty:
    """A number only through its own float conversion."""

    def __float__(self):
        return 2.5


class Indexy:
    """A number only through its index conversion."""

    def __index__(self):
        return 7
