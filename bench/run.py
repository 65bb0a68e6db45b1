"""The six workloads in one run, our module next to the peers that can do
each, every (workload, tool) in its own process, printed as one Markdown table.

    python bench/run.py [--quick] [--module-path BUILD_TREE | --package] [--no-install]
                        [--workloads W1,W5] [--json FILE]
    python bench/run.py --scaling [--quick] [--module-path BUILD_TREE]

Sets up bench/.venv (NumPy and the peers dimod, PuLP, mip, Pyomo, highspy,
OR-Tools, linopy and pyqubo from PyPI) and reruns itself inside it; a peer
that does not install or import is reported as missing. Our module is imported
from --module-path (default build/test, the Release tree that `make test` and
`make bench` build; a tree without it stops the run); with --package it is
built from this tree and installed into the venv instead. --no-install uses the
venv as it is. --quick runs smaller sizes, for a smoke run (`make bench QUICK=1`).
--scaling runs bench/scaling.py instead (`make bench SCALING=1`): our module
alone, every main operation at three sizes, with the fitted exponents.

Workloads and their sides:
  W1 expression building       bench/w1 (every line of a side in one process)
  W2 dense QUBO round trip     bench/translate_qubo (with the BQM array lines)
  W3 evaluation, feasibility   bench/w3
  W4 LP/MPS write and read     bench/translate
  W5 constrained to penalty    bench/w5 (transformation and back-mapping)
  W6 encode and decode         bench/w6 (model and solution blobs)

Columns: seconds is the best of a few runs of the line inside its process;
bytes is the output's size where the line makes bytes or a file; peak RSS is
ru_maxrss of the process that ran all lines of that tool for that workload
(so it includes imports and the building of inputs); the ratio is the line's
time over the fastest peer's time on the same line (our module and NumPy
floors are not peers). Cross-checks of the results run after the table.
"""

import argparse
import importlib.util
import json
import math
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
from peers import importable, install_module, log, make_venv, measured_side, pip  # noqa: E402

VENV = HERE / ".venv"
# tool -> (PyPI name, module it imports as); None: not a peer
PEERS = {"dimod": ("dimod", "dimod"), "PuLP": ("pulp", "pulp"), "mip": ("mip", "mip"), "Pyomo": ("pyomo", "pyomo"),
         "highspy": ("highspy", "highspy"), "OR-Tools": ("ortools", "ortools"), "linopy": ("linopy", "linopy"),
         "pyqubo": ("pyqubo", "pyqubo")}
OURS = "_ov"
FLOOR = "NumPy floor"
TIMEOUT = 900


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


class Run:
    """What every workload needs: the interpreter, where our module comes
    from, the sizes, the tools that cannot run, and the collected rows."""

    def __init__(self, args, missing):
        self.py = str(Path(sys.executable))
        self.module_path = None if args.package else str(Path(args.module_path).resolve())
        self.quick = args.quick
        self.missing = missing
        self.rows = []
        self.notes = []
        self.sizes = {}

    def side(self, workload, tool, script, args=(), mark="", paths=(), env=None):
        """Runs one (workload, tool) process; returns its figures and peak
        RSS, or None after noting why it gave none."""
        if tool in self.missing:
            self.rows.append((workload, "(all lines)", tool, None, None, None, f"missing: {self.missing[tool]}"))
            return None, None
        path = [self.module_path] if tool == OURS and self.module_path else []
        env = {**(env or {}), "PYTHONPATH": os.pathsep.join([*path, *map(str, paths)])}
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


# ---- the workloads ----------------------------------------------------------------------------------

W1_GROUPS = {"A.ops": "A: sum of n variables, operators", "A.arr": "A: sum of n variables, arrays",
             "B.ops": "B: sum of n products c*x, operators", "B.arr": "B: sum of n products c*x, arrays",
             "C.ops": "C: n/100 += of 100-term expressions", "C.arr": "C: n/100 += of 100-term expressions, arrays",
             "C.rnd": "C: n/100 += of 100-term expressions, random blocks",
             "D.ops": "D: n single-term += in random order"}
W1_SIDES = {OURS: "ov", "dimod": "dimod", "PuLP": "pulp", "mip": "mip", "Pyomo": "pyomo", "OR-Tools": "ortools",
            "linopy": "linopy", FLOOR: "numpy"}


def w1(run, work):
    n = 100_000 if run.quick else 1_000_000
    run.sizes["W1"] = f"n = {n:,} terms"
    folder = HERE / "w1"
    for tool, side in W1_SIDES.items():
        args = ["--side", side, "--all", "--n", n, "--repeat", 3, "--budget", 3]
        if tool == OURS and run.module_path:
            args += ["--module-path", run.module_path]
        figures, rss = run.side("W1", tool, folder / "worker.py", args, mark="W1RESULT ")
        if figures is None:
            continue
        if figures.get("status") != "ok":
            run.add("W1", "(all lines)", tool, None, None, rss, f"{figures['status']}: {figures.get('why', '')}")
            continue
        for key, line in figures["lines"].items():
            group = key if key in W1_GROUPS else ".".join(key.split(".")[:2])
            if group.endswith(".floor"):
                group = group.replace(".floor", ".arr")
            label = f"{tool}: {line['label']}" + (f" ({line['note']}, {line.get('runs', 0)} run)"
                                                   if line.get("note") and line.get("runs") else "")
            ok = line.get("status") == "ok"
            run.add("W1", W1_GROUPS[group], label, line.get("time") if ok else None, None, rss,
                    None if ok else ": ".join(filter(None, (line.get("status"), line.get("why")))))


def w2(run, work):
    folder = HERE / "translate_qubo"
    common = load(folder / "common.py", "qubo_common")
    sizes = dict(dense=500, variables=2000, terms=100_000) if run.quick else dict(dense=2000, variables=10_000,
                                                                                  terms=1_000_000)
    run.sizes["W2"] = (f"dense {sizes['dense']} x {sizes['dense']} QUBO; BQM of {sizes['variables']:,} binaries "
                       f"and {sizes['terms']:,} quadratic terms")
    common.make_workload(work, **sizes)
    figures = {}
    for tool, script in ((OURS, "side_ov.py"), ("dimod", "side_dimod.py")):
        figures[tool], rss = run.side("W2", tool, folder / script, [work], mark=common.MARK, paths=[folder])
        lines = {OURS: [("QUBO to model", "qubo_to_ov", ""), ("model to QUBO matrix", "qubo_from_ov", ""),
                        ("BQM arrays to model", "bqm_to_ov", ""), ("model to BQM arrays", "bqm_from_ov", "")],
                 "dimod": [("QUBO to model", "qubo_dense", " BQM(Q)"), ("QUBO to model", "qubo_from_qubo",
                                                                        " from_qubo(dict)"),
                           ("model to QUBO matrix", "qubo_to_qubo", " to_qubo"),
                           ("BQM arrays to model", "bqm_from_vectors", " from_numpy_vectors"),
                           ("model to BQM arrays", "bqm_to_vectors", " to_numpy_vectors")]}[tool]
        for line, key, how in lines if figures[tool] else ():
            run.add("W2", line, tool + how, figures[tool][key], None, rss)
    ours, peer = figures[OURS], figures["dimod"]
    if ours and peer:
        run.notes.append("W2 energies of the samples from each side's output: "
                         + ("equal" if close(ours["dense"], peer["dense"]) and close(ours["sparse"], peer["sparse"])
                            else "DIFFERENT"))


def w3(run, work):
    folder = HERE / "w3"
    run.sizes["W3"] = (f"{run.w3_sizes['samples']:,} samples of {run.w3_sizes['variables']:,} binaries, "
                       "5*10^4 quadratic terms, 10 constraints of 200 terms")
    line = "evaluate the samples with feasibility"
    one_thread = {"OMP_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}
    for tool, script, how, env in ((OURS, "side_ov.py", ": PySolution.from_arrays(model)", None),
                                   ("dimod", "side_dimod.py", ": SampleSet.from_samples_cqm", None),
                                   (FLOOR, "side_numpy.py", ": dense products, 1 thread", one_thread)):
        figures, rss = run.side("W3", tool, folder / script, [work], mark="W3RESULT ", paths=[folder], env=env)
        if figures:
            run.add("W3", line, tool + how, figures["evaluate"], None, rss)


def w4(run, work):
    folder = HERE / "translate"
    size = 10_000 if run.quick else 100_000
    run.sizes["W4"] = f"{size:,} variables of mixed kinds, {size:,} rows of 5 terms"
    env = {"BENCH_TRANSLATE_SIZE": str(size)}
    results = {}
    # Peers first: our side also reads the files they wrote.
    for tool, script in (("highspy", "side_highspy.py"), ("PuLP", "side_pulp.py"), ("mip", "side_mip.py"),
                         ("OR-Tools", "side_ortools.py"), ("Pyomo", "side_pyomo.py"), (OURS, "side_ov.py")):
        results[tool], rss = run.side("W4", tool, folder / script, [work], mark="@@RESULT ", paths=[folder],
                                      env=env)
        for fmt in ("lp", "mps") if results[tool] else ():
            got = results[tool]
            if f"{fmt}_string" in got:
                run.add("W4", f"{fmt.upper()} write to a string", tool, got[f"{fmt}_string"], None, rss)
            if f"{fmt}_file" in got:
                run.add("W4", f"{fmt.upper()} write to a file", tool, got[f"{fmt}_file"], got[f"{fmt}_bytes"], rss)
            if f"{fmt}_read" in got:
                run.add("W4", f"{fmt.upper()} read the file", tool, got[f"{fmt}_read"], None, rss)
    if results[OURS] and "highspy" not in run.missing:
        check, _, _ = measured_side([run.py, str(folder / "side_highspy.py"), str(work), "--check"],
                                 {**env, "PYTHONPATH": str(folder)}, mark="@@RESULT ", timeout=TIMEOUT)
        results["check"] = check
    mismatches = {k: v for part in results.values() if part for k, v in part.items() if k.endswith("mismatches")}
    run.notes.append("W4 coefficients differing from the workload, bit for bit, when we read each tool's files "
                     "(ov_*: highspy reads ours): " + json.dumps(mismatches))


def w5(run, work):
    folder = HERE / "w5"
    common = load(folder / "common.py", "w5_common")
    samples = 200 if run.quick else 1000
    run.sizes["W5"] = (f"30 x 30 assignment and 200 integers in [0, 15] under 50 equalities; {samples:,} samples, "
                       "half of them feasible")
    common.make_workload(work, samples=samples)
    data = common.load(work)
    objective, feasible = common.reference(data)
    for tool, script, forward, backward in (
            (OURS, "side_ov.py", "PyPassManager([PyToUnconstrainedBinaryPipeline(5.0)]).run",
             "out.record.backward"),
            ("dimod", "side_dimod.py", "cqm_to_bqm", "invert, per sample"),
            ("pyqubo", "side_pyqubo.py", "compile, to_bqm", "decode_sample, per sample")):
        figures, rss = run.side("W5", tool, folder / script, [work], mark=common.MARK, paths=[folder])
        if not figures:
            continue
        note = f" ({figures['backward_note']})" if figures.get("backward_note") else ""
        run.add("W5", "constrained model to penalty form", f"{tool}: {forward}", figures["forward"], None, rss)
        run.add("W5", "map the samples back", f"{tool}: {backward}{note}", figures["backward"], None, rss)
        rows = figures.get("rows", list(range(samples)))
        want = feasible[rows]
        flags = figures["feasible"] == want.tolist()
        values = close([o for o, f in zip(figures["objective"], want) if f], objective[rows][want].tolist())
        run.notes.append(
            f"W5 {tool}: {figures['binaries']} binaries; {figures['same_points']} of {len(rows)} samples map back to "
            f"their points; feasibility {'as' if flags else 'DIFFERENT from'} NumPy's; objectives of the "
            f"{int(want.sum())} feasible samples {'equal to' if values else 'DIFFERENT from'} NumPy's")


def w6(run, work):
    folder = HERE / "w6"
    run.sizes["W6"] = (f"model of {run.w3_sizes['big_variables']:,} binaries and {run.w3_sizes['big_rows']:,} rows "
                       f"of 3 terms; solution of the W3 samples")
    ours = {"zstd": "zstd level 3", "plain": "uncompressed"}
    forms = {(OURS, "model"): ours, (OURS, "solution"): ours,
             ("dimod", "model"): {"zstd": "CQM file, compressed", "plain": "CQM file"},
             ("dimod", "solution"): {"plain": "SampleSet serializable, packed, as JSON"},
             ("OR-Tools", "model"): {"plain": "model proto (MPModelProto) bytes"}}
    for tool, script in ((OURS, "side_ov.py"), ("dimod", "side_dimod.py"), ("OR-Tools", "side_ortools.py")):
        figures, rss = run.side("W6", tool, folder / script, [work], mark="W3RESULT ", paths=[folder, HERE / "w3"])
        for what in ("model", "solution") if figures else ():
            for form in ("zstd", "plain"):
                for step in ("encode", "decode"):
                    key = f"{what}_{step}_{form}"
                    if key in figures:
                        size = figures[f"{what}_bytes_{form}"] if step == "encode" else None
                        compressed = "compressed" if form == "zstd" else "plain"
                        run.add("W6", f"{what} blob {step}, {compressed}", f"{tool}: {forms[tool, what][form]}",
                                figures[key], size, rss)


def version(package):
    from importlib.metadata import PackageNotFoundError, version

    try:
        return version(package)
    except PackageNotFoundError:
        return "?"


def close(a, b):
    return len(a) == len(b) and all(math.isclose(x, y, rel_tol=1e-9, abs_tol=1e-6) for x, y in zip(a, b))


WORKLOADS = {"W1": w1, "W2": w2, "W3": w3, "W4": w4, "W5": w5, "W6": w6}


# ---- the table --------------------------------------------------------------------------------------

def table(run):
    fastest = {}
    for workload, line, tool, seconds, _, _, _ in run.rows:
        name = tool.split(":")[0].split(" ")[0]
        if seconds is not None and name in PEERS:
            key = (workload, line)
            fastest[key] = min(fastest.get(key, seconds), seconds)
    out = ["| workload | line | tool | seconds | bytes | peak RSS MiB | x fastest peer |",
           "|---|---|---|---:|---:|---:|---:|"]
    # Each process adds all its lines: show the tools of one line together.
    first = {}
    for workload, line, *_ in run.rows:
        first.setdefault((workload, line), len(first))
    for workload, line, tool, seconds, size, rss, status in sorted(run.rows, key=lambda r: first[r[:2]]):
        ref = fastest.get((workload, line))
        cells = [workload, line, tool,
                 status or f"{seconds:.4g}",
                 "" if size is None else f"{size:,}",
                 "" if rss is None else f"{rss / 2**20:,.0f}",
                 f"{seconds / ref:.3g}" if seconds is not None and ref else ""]
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out)


# ---- set-up -----------------------------------------------------------------------------------------

def set_up(args):
    """Makes the venv and installs what is missing into it; returns the note
    per tool that cannot run."""
    py = make_venv(VENV)
    missing = {}
    if not args.no_install:
        if not importable(py, "numpy") and not pip(py, "numpy", logfile=os.devnull):
            sys.exit(f"cannot install numpy into {VENV}")
        for tool, (package, module) in PEERS.items():
            if not importable(py, module):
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


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true", help="smaller sizes, for a smoke run")
    ap.add_argument("--module-path", default=str(ROOT / "build" / "test"),
                    help="a build tree holding _ov (default build/test)")
    ap.add_argument("--package", action="store_true", help="build our package from this tree into the venv")
    ap.add_argument("--no-install", action="store_true", help="use the venv as it is")
    ap.add_argument("--workloads", default=",".join(WORKLOADS), help="comma-separated, of " + ",".join(WORKLOADS))
    ap.add_argument("--json", help="also write the rows to this file")
    ap.add_argument("--scaling", action="store_true", help="run bench/scaling.py (our module alone) instead")
    ap.add_argument("--missing", help=argparse.SUPPRESS)  # handed to the rerun inside the venv
    args = ap.parse_args()
    if args.scaling:
        argv = [sys.executable, str(HERE / "scaling.py"), "--module-path", args.module_path]
        sys.exit(subprocess.run(argv + (["--quick"] if args.quick else [])).returncode)
    chosen = [w for w in args.workloads.split(",") if w]
    if set(chosen) - set(WORKLOADS):
        ap.error(f"unknown workloads: {', '.join(sorted(set(chosen) - set(WORKLOADS)))}")

    if Path(sys.prefix).resolve() != VENV.resolve():
        py, missing = set_up(args)
        argv = [str(py), __file__, *sys.argv[1:], "--no-install", "--missing", json.dumps(missing)]
        sys.exit(subprocess.run(argv).returncode)

    missing = json.loads(args.missing or "{}")
    if OURS not in missing and not args.package and not any(Path(args.module_path).glob("_ov*.so")):
        sys.exit(f"no _ov in {args.module_path}: `make bench` builds one there")
    if OURS in missing:
        sys.exit(f"_ov cannot run: {missing[OURS]}")
    run = Run(args, missing)
    w3_common = load(HERE / "w3" / "common.py", "w3_common")
    run.w3_sizes = (dict(samples=1000, big_variables=10_000, big_rows=10_000) if args.quick else
                    dict(samples=10_000, big_variables=100_000, big_rows=100_000))
    run.w3_sizes["variables"] = 1000
    start = time.perf_counter()
    with tempfile.TemporaryDirectory() as tmp:
        for name in chosen:
            work = Path(tmp) / name
            work.mkdir()
            if name in ("W3", "W6"):
                shared = Path(tmp) / "w3"
                if not shared.exists():
                    shared.mkdir()
                    w3_common.make_workload(shared, samples=run.w3_sizes["samples"],
                                            big_variables=run.w3_sizes["big_variables"],
                                            big_rows=run.w3_sizes["big_rows"])
                work = shared
            WORKLOADS[name](run, work)
    wall = time.perf_counter() - start
    print("Sizes: " + "; ".join(f"{w} {s}" for w, s in run.sizes.items()) + ("  (--quick)" if args.quick else ""))
    print(f"Ours: _ov from {run.module_path or 'the package built from this tree into ' + str(VENV)}")
    print("Peers: " + ", ".join(f"{tool} {version(package)}" for tool, (package, _) in PEERS.items()
                                if tool not in missing))
    print("Peak RSS: ru_maxrss of the side's whole process (imports and inputs included).\n")
    print(table(run))
    print()
    for note in run.notes:
        print(f"- {note}")
    print(f"- ran in {wall:.0f} s")
    if args.json:
        Path(args.json).write_text(json.dumps({"sizes": run.sizes, "rows": run.rows, "notes": run.notes}, indent=1))


if __name__ == "__main__":
    main()
