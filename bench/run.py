"""Every benchmark from one place: the six workloads in one run, our module
next to the peers that can do each, every (workload, tool) in its own
process, printed as one Markdown table; and the further benchmarks by name.

    python bench/run.py [--quick] [--module-path BUILD_TREE | --package] [--no-install]
                        [--workloads W1,W5,solutions,...] [--json FILE]
    python bench/run.py --scaling [--quick] [--module-path BUILD_TREE]

Sets up bench/.venv (NumPy and the peers dimod, PuLP, mip, Pyomo, highspy,
OR-Tools, linopy and pyqubo from PyPI) and reruns itself inside it; a peer
that does not install or import is reported as missing. Our module is imported
from --module-path (default build/test, the Release tree that `make test` and
`make bench` build; a tree without it stops the run); with --package it is
built from this tree and installed into the venv instead. --no-install uses the
venv as it is. --quick runs smaller sizes, for a smoke run (`make bench QUICK=1`).
--scaling is --workloads scaling (`make bench SCALING=1`).

Workloads (the default) and their sides:
  W1 expression building       bench/w1_expressions (every line of a side in one process)
  W2 dense QUBO round trip     bench/w2_qubo (with the BQM array lines)
  W3 evaluation, feasibility   bench/w3_evaluation
  W4 LP/MPS write and read     bench/w4_lp_mps
  W5 constrained to penalty    bench/w5_penalty (transformation and back-mapping)
  W6 encode and decode         bench/w6_blobs (model and solution blobs)

Columns: seconds is the best of a few runs of the line inside its process;
bytes is the output's size where the line makes bytes or a file; peak RSS is
the high-water mark of the process that ran all lines of that tool for that
workload, as that process reads it itself (bench/own_peak.py: it includes
imports and the building of inputs, and nothing of the runner's memory); the
ratio is the line's time over the fastest peer's time on the same line (our
module and NumPy floors are not peers). After the table come the lines of
ours that a peer is faster on, with every such peer, and then the notes: the
cross-checks of the results, the ratios the README explains, the wall time.

The further benchmarks, each named in --workloads and printed after the table
in a form of its own, have their sides under bench/more/ (see
bench/more/extras.py); `--workloads more` runs them all.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
from peers import importable, install_module, load, log, make_venv, measured_side, pip, side  # noqa: E402
from workloads import OURS, TIMEOUT, WORKLOADS  # noqa: E402

sys.path.insert(0, str(HERE / "more"))
from extras import EXTRAS  # noqa: E402

VENV = HERE / ".venv"
# tool -> (PyPI name, module it imports as); None: not a peer
PEERS = {"dimod": ("dimod", "dimod"), "PuLP": ("pulp", "pulp"), "mip": ("mip", "mip"), "Pyomo": ("pyomo", "pyomo"),
         "highspy": ("highspy", "highspy"), "OR-Tools": ("ortools", "ortools"), "linopy": ("linopy", "linopy"),
         "pyqubo": ("pyqubo", "pyqubo")}


class Run:
    """What every benchmark needs: the interpreter, where our module comes
    from, the sizes, the tools that cannot run, and the collected rows."""

    def __init__(self, args, missing):
        self.py = str(Path(sys.executable))
        self.root = ROOT
        self.module_path = None if args.package else str(Path(args.module_path).resolve())
        self.quick = args.quick
        self.missing = missing
        self.rows = []
        self.notes = []
        self.sizes = {}
        self.failed = []

    def side(self, workload, tool, script, args=(), mark="", paths=(), env=None):
        """Runs one (workload, tool) process; returns its figures and peak
        RSS, or None after noting why it gave none."""
        if tool in self.missing:
            self.rows.append((workload, "(all lines)", tool, None, None, None, f"missing: {self.missing[tool]}"))
            return None, None
        env = {**(env or {}), "PYTHONPATH": self.path(tool == OURS, paths)}
        log(f"{workload} {tool}")
        cmd = [self.py, str(script), *map(str, args)]
        figures, rss, why = measured_side(cmd, env, mark=mark, timeout=TIMEOUT)
        if figures is None or figures.get("missing"):
            why = f"missing: {figures['missing']}" if figures else f"failed: {why}"
            self.rows.append((workload, "(all lines)", tool, None, None, rss, why))
            return None, rss
        if why:
            self.notes.append(f"{workload} {tool}: {why}; the lines it finished count")
        return figures, rss

    def add(self, workload, line, tool, seconds, size, rss, status=None):
        self.rows.append((workload, line, tool, seconds, size, rss, status))

    def path(self, ours, paths=()):
        """PYTHONPATH of a side: our module's tree first on our sides."""
        return os.pathsep.join([*([self.module_path] if ours and self.module_path else []), *map(str, paths)])

    def figures(self, tool, script, args=(), *, mark, paths=(), env=None):
        """One side of a further benchmark: its figures, or None once the
        stderr's end is logged (a missing peer: None at once). A failure of
        our side fails the run."""
        if tool in self.missing:
            log(f"{tool}: missing: {self.missing[tool]}")
            return None
        log(tool)
        env = {**(env or {}), "PYTHONPATH": self.path(tool == OURS, paths)}
        got = side([self.py, str(script), *map(str, args)], env, mark=mark)
        if got is None and tool == OURS:
            self.failed.append(f"{script.parent.name}/{script.name}")
        return got

    def script(self, script, args=(), paths=()):
        """A further benchmark that prints its own table: run here with our
        module on its path, its output straight to ours."""
        env = {**os.environ, "PYTHONPATH": self.path(True, paths)}
        if subprocess.run([self.py, str(script), *map(str, args)], env=env).returncode:
            self.failed.append(f"{script.parent.name}/{script.name}")


def version(package):
    from importlib.metadata import PackageNotFoundError, version

    try:
        return version(package)
    except PackageNotFoundError:
        return "?"


# ---- the table --------------------------------------------------------------------------------------

def peer_times(run):
    """(workload, line) -> peer -> that peer's fastest time on the line."""
    times = {}
    for workload, line, tool, seconds, _, _, _ in run.rows:
        name = tool.split(":")[0].split(" ")[0]
        if seconds is not None and name in PEERS:
            mine = times.setdefault((workload, line), {})
            mine[name] = min(mine.get(name, seconds), seconds)
    return times


def in_table_order(rows):
    """Each process adds all its lines: the tools of one line together, the
    lines in the order they first came."""
    first = {}
    for workload, line, *_ in rows:
        first.setdefault((workload, line), len(first))
    return sorted(rows, key=lambda r: first[r[:2]])


def table(run):
    fastest = {key: min(peers.values()) for key, peers in peer_times(run).items()}
    out = ["| workload | line | tool | seconds | bytes | peak RSS MiB | x fastest peer |",
           "|---|---|---|---:|---:|---:|---:|"]
    for workload, line, tool, seconds, size, rss, status in in_table_order(run.rows):
        ref = fastest.get((workload, line))
        cells = [workload, line, tool,
                 status or f"{seconds:.4g}",
                 "" if size is None else f"{size:,}",
                 "" if rss is None else f"{rss / 2**20:,.0f}",
                 f"{seconds / ref:.3g}" if seconds is not None and ref else ""]
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out)


def behind(run):
    """One line per line of ours that a peer is faster on: every such peer,
    with our time over its time, the farthest ahead first."""
    peers = peer_times(run)
    out = []
    for workload, line, tool, seconds, *_ in in_table_order(run.rows):
        if tool.split(":")[0] != OURS or seconds is None:
            continue
        ahead = sorted((t, peer) for peer, t in peers.get((workload, line), {}).items() if t < seconds)
        if ahead:
            ratios = ", ".join(f"{peer} {seconds / t:.3g}x" for t, peer in ahead)
            out.append(f"{workload} | {line} | {tool} | {ratios}")
    return out


def workloads(run, chosen, args):
    """The six workloads' table, with the sizes, the peers and the notes."""
    run.w3_sizes = (dict(samples=1000, big_variables=10_000, big_rows=10_000) if args.quick else
                    dict(samples=10_000, big_variables=100_000, big_rows=100_000))
    run.w3_sizes["variables"] = 1000
    start = time.perf_counter()
    with tempfile.TemporaryDirectory() as tmp:
        for name in chosen:
            work = Path(tmp) / name
            work.mkdir()
            if name in ("W3", "W6"):
                work = shared_w3(run, Path(tmp))
            WORKLOADS[name](run, work)
    wall = time.perf_counter() - start
    print("Sizes: " + "; ".join(f"{w} {s}" for w, s in run.sizes.items()) + ("  (--quick)" if args.quick else ""))
    print(f"Ours: _ov from {run.module_path or 'the package built from this tree into ' + str(VENV)}")
    print("Peers: " + ", ".join(f"{tool} {version(package)}" for tool, (package, _) in PEERS.items()
                                if tool not in run.missing))
    print("Peak RSS: the high-water mark of the side's own process (imports and inputs included).\n")
    print(table(run))
    print()
    print("Peers faster than ours (our time over theirs):")
    for line in behind(run) or ["none"]:
        print(f"- {line}")
    print()
    for note in run.notes:
        print(f"- {note}")
    print(f"- ran in {wall:.0f} s")
    if args.json:
        Path(args.json).write_text(json.dumps({"sizes": run.sizes, "rows": run.rows, "notes": run.notes}, indent=1))


def shared_w3(run, tmp):
    """W3 and W6 read one workload, written once per run."""
    shared = tmp / "w3"
    if not shared.exists():
        shared.mkdir()
        load(HERE / "w3_evaluation" / "common.py", "w3_common").make_workload(
            shared, samples=run.w3_sizes["samples"], big_variables=run.w3_sizes["big_variables"],
            big_rows=run.w3_sizes["big_rows"])
    return shared


# ---- set-up -----------------------------------------------------------------------------------------

def set_up(args, needed):
    """Makes the venv and installs what is missing into it (of the peers, the
    needed ones); returns the note per tool that cannot run."""
    py = make_venv(VENV)
    missing = {}
    if not args.no_install:
        if not importable(py, "numpy") and not pip(py, "numpy", logfile=os.devnull):
            sys.exit(f"cannot install numpy into {VENV}")
        for tool, (package, module) in PEERS.items():
            if tool in needed and not importable(py, module):
                log(f"installing {package}")
                pip(py, package, logfile=VENV / "peers-install.log")
        if args.package:
            why = install_module(py, VENV, ROOT / "build" / "bench")
            if why:
                missing[OURS] = why
    for tool, (_, module) in PEERS.items():
        if not importable(py, module):
            missing[tool] = "does not install or import"
    return py, missing


def choose(ap, args):
    """The names asked for, workloads first, each once; `more` is every
    further benchmark."""
    names = [w for w in args.workloads.split(",") if w] + (["scaling"] if args.scaling else [])
    names = [x for n in names for x in (EXTRAS if n == "more" else [n])]
    unknown = [n for n in names if n not in WORKLOADS and n not in EXTRAS]
    if unknown:
        ap.error(f"unknown workloads: {', '.join(sorted(set(unknown)))} (of {', '.join([*WORKLOADS, *EXTRAS])})")
    names = list(dict.fromkeys(names))
    return [n for n in names if n in WORKLOADS], [n for n in names if n in EXTRAS]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true", help="smaller sizes, for a smoke run")
    ap.add_argument("--module-path", default=str(ROOT / "build" / "test"),
                    help="a build tree holding _ov (default build/test)")
    ap.add_argument("--package", action="store_true", help="build our package from this tree into the venv")
    ap.add_argument("--no-install", action="store_true", help="use the venv as it is")
    ap.add_argument("--workloads", default=None,
                    help="comma-separated, of " + ", ".join(WORKLOADS) + " (the default), "
                    + ", ".join(EXTRAS) + " and more (all of those)")
    ap.add_argument("--json", help="also write the workloads' rows to this file")
    ap.add_argument("--scaling", action="store_true", help="run the scaling benchmark")
    ap.add_argument("--missing", help=argparse.SUPPRESS)  # handed to the rerun inside the venv
    args = ap.parse_args()
    if args.workloads is None:
        args.workloads = "" if args.scaling else ",".join(WORKLOADS)
    chosen, extras = choose(ap, args)

    if Path(sys.prefix).resolve() != VENV.resolve():
        needed = set(PEERS) if chosen else {p for name in extras for p in EXTRAS[name][2]}
        py, missing = set_up(args, needed)
        argv = [str(py), __file__, *sys.argv[1:], "--no-install", "--missing", json.dumps(missing)]
        sys.exit(subprocess.run(argv).returncode)

    missing = json.loads(args.missing or "{}")
    if OURS not in missing and not args.package and not any(Path(args.module_path).glob("_ov*.so")):
        sys.exit(f"no _ov in {args.module_path}: `make bench` builds one there")
    if OURS in missing:
        sys.exit(f"_ov cannot run: {missing[OURS]}")
    run = Run(args, missing)
    if chosen:
        workloads(run, chosen, args)
    for name in extras:
        describe, bench, _ = EXTRAS[name]
        print(f"\n## {name}: {describe}\n", flush=True)
        with tempfile.TemporaryDirectory() as tmp:
            bench(run, Path(tmp))
        sys.stdout.flush()
    if run.failed:
        sys.exit("failed: " + ", ".join(run.failed))


if __name__ == "__main__":
    main()
