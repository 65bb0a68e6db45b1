"""What the peer benchmarks share: a virtual environment holding the peers, and
one side run in its own process, its figures read from the line it prints
after its marker, and the best-of-a-few timing of a side."""

import json
import os
import subprocess
import sys
import time
from pathlib import Path


def log(msg):
    print(f"-- {msg}", file=sys.stderr, flush=True)


def importable(py, module):
    return subprocess.run([str(py), "-c", f"import {module}"], capture_output=True).returncode == 0


def pip(py, *args, logfile=None, check=False):
    """pip install into py's environment; its output goes to logfile when
    given (appended), else to this process's. True when it succeeded."""
    cmd = [str(py), "-m", "pip", "install", "-q", "--disable-pip-version-check", *args]
    out = open(logfile, "a") if logfile else None
    try:
        return subprocess.run(cmd, stdout=out, stderr=subprocess.STDOUT if out else None,
                              check=check).returncode == 0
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


def venv(path, packages, check=False):
    """make_venv, then installs each of packages (a PyPI name, or a pair of
    the PyPI name and the module it imports as) that does not import yet.
    check: a failed install stops the run."""
    py = make_venv(path)
    for package in packages:
        package, module = package if isinstance(package, tuple) else (package, package)
        if not importable(py, module):
            pip(py, package, check=check)
    return py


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


def best(f, repeat=3):
    """The shortest of repeat timings of f()."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)
