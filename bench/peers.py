"""What the benchmarks share: the virtual environment holding the peers, one
side run in its own process, its figures read from the line it prints after
its marker, the best-of-a-few timing of a side, and the loading of a
workload's common.py."""

import importlib.util
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from own_peak import MARK as PEAK_MARK, high_water_mark

ROOT = Path(__file__).resolve().parent.parent


def log(msg):
    print(f"-- {msg}", file=sys.stderr, flush=True)


def importable(py, module):
    return subprocess.run([str(py), "-c", f"import {module}"], capture_output=True).returncode == 0


def pip(py, *args, logfile=None):
    """pip install into py's environment; its output goes to logfile when
    given (appended), else to this process's. True when it succeeded."""
    cmd = [str(py), "-m", "pip", "install", "-q", "--disable-pip-version-check", *args]
    out = open(logfile, "a") if logfile else None
    try:
        return subprocess.run(cmd, stdout=out, stderr=subprocess.STDOUT if out else None).returncode == 0
    finally:
        if out:
            out.close()


def make_venv(path):
    """Creates the venv at path with this interpreter unless it exists; returns
    its interpreter."""
    py = path / "bin" / "python"
    if not py.exists():
        log(f"creating {path}")
        subprocess.run([sys.executable, "-m", "venv", str(path)], check=True)
    return py


def load(path, name):
    """A workload's common.py under a name of its own: every folder has one."""
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    sys.path.insert(0, str(Path(path).parent))
    try:
        spec.loader.exec_module(module)
    finally:
        sys.path.pop(0)
    return module


def distinct_pairs(rng, variables, count):
    """`count` distinct pairs i < j of variables drawn by the NumPy generator
    `rng`, in sorted order, as two index arrays."""
    import numpy as np  # the workloads' sides have it; the runner may not
    pairs = set()
    while len(pairs) < count:
        i, j = rng.integers(0, variables, 2)
        if i != j:
            pairs.add((min(i, j), max(i, j)))
    return np.array(sorted(pairs)).T


def close(a, b):
    return len(a) == len(b) and all(math.isclose(x, y, rel_tol=1e-9, abs_tol=1e-6) for x, y in zip(a, b))


def side(cmd, env=None, *, mark, bare=False):
    """Runs one side with env added to this process's environment and returns
    the figures it printed after mark (bare: a line that is only the JSON
    object counts too), or None after logging the end of its stderr."""
    out = subprocess.run(cmd, capture_output=True, text=True, env={**os.environ, **(env or {})})
    for line in out.stdout.splitlines():
        if line.startswith(mark):
            return json.loads(line[len(mark):])
        if bare and line.startswith("{"):
            return json.loads(line)
    script = next((a for a in cmd[1:2] if a.endswith(".py")), cmd[0])
    log(f"{Path(script).name} failed:\n{out.stderr[-2000:]}")
    return None


def timed(f, repeat=3, setup=None, budget=float("inf")):
    """The least time of up to repeat calls of f() (or of f(setup()), the
    setup untimed), no further call once budget seconds are spent, and the
    last call's result."""
    times, out = [], None
    while len(times) < repeat and sum(times) < budget:
        arg = setup() if setup else None
        out = None
        start = time.perf_counter()
        out = f(arg) if setup else f()
        times.append(time.perf_counter() - start)
    return min(times), out


def best(f, repeat=3, setup=None, budget=float("inf")):
    """The least time of timed()."""
    return timed(f, repeat, setup, budget)[0]


def install_module(py, venv, build_dir):
    """Builds and installs our package from this tree into py's environment;
    the build tree build_dir is kept so that a rerun only rebuilds what
    changed. Returns None, or why it is not installed."""
    logfile = venv / "ov-install.log"
    logfile.write_text("")
    for dep, module in [("scikit-build-core>=0.10", "scikit_build_core"), ("cmake>=3.22", "cmake"),
                        ("ninja", "ninja")]:
        if not importable(py, module) and not pip(py, dep, logfile=logfile):
            return f"not installed (see {logfile})"
    args = ["--no-build-isolation", f"-Cbuild-dir={build_dir}"]
    if shutil.which("ccache"):
        args.append("-Ccmake.define.CMAKE_CXX_COMPILER_LAUNCHER=ccache")
        os.environ.setdefault("CCACHE_DIR", str(Path.home() / ".cache" / "ov-ccache"))
        os.environ.setdefault("CCACHE_BASEDIR", str(ROOT))
        os.environ.setdefault("CCACHE_NOHASHDIR", "1")
    os.environ["PATH"] = f"{py.parent}{os.pathsep}{os.environ['PATH']}"
    log("building and installing our package (incremental after the first time)")
    start = time.perf_counter()
    if not pip(py, "--force-reinstall", "--no-deps", *args, str(ROOT), logfile=logfile):
        return f"not installed: build failed (see {logfile})"
    log(f"installed in {time.perf_counter() - start:.0f} s")
    return None


def measured_side(cmd, env=None, *, mark, timeout):
    """Runs one side like side() (cmd: the interpreter, the script, its
    arguments) under own_peak.py and also reads the peak resident set of its
    process: the high-water mark the side prints as it ends or, for a side
    stopped at the timeout, the one /proc shows just before it is stopped.
    Returns (figures or None, peak bytes or None, why it failed or None)."""
    cmd = [cmd[0], str(Path(__file__).resolve().parent / "own_peak.py"), *cmd[1:]]
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        proc = subprocess.Popen(cmd, stdout=out, stderr=err, text=True, env={**os.environ, **(env or {})})
        why, peak = None, None
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            peak = high_water_mark(proc.pid)
            proc.kill()
            proc.wait()
            why = f"timed out after {timeout} s"
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read(), err.read()
    figures = None
    for line in stdout.splitlines():
        if line.startswith(mark):
            figures = json.loads(line[len(mark):])
        elif line.startswith(PEAK_MARK):
            peak = int(line[len(PEAK_MARK):])
    if figures is None and why is None:
        tail = (stderr.strip().splitlines() or ["no output"])[-1]
        why = f"exit {proc.returncode}: {tail}"[:300]
    return figures, peak, why
