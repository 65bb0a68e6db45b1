"""W1: building a 10^6-term linear expression, our module next to the peer
modelling libraries, each side in its own process.

    python bench/w1/run.py [--n 1000000] [--module-path BUILD_TREE] [--no-install]

Sets up bench/.venv-w1 (NumPy, the peers dimod, PuLP, mip, Pyomo, OR-Tools and linopy from PyPI,
and our package built from this tree unless --module-path names a build tree
holding _ov), then runs every line and prints one table.

Lines: A sums n variables, B sums n products c*x (the products are made inside
the timed call, as a user writes them), C adds n/100 expressions of 100 terms
each into one with +=, their variables contiguous ("ops") or a seeded shuffle
cut into blocks ("rnd"), D adds n single terms 2.0 * x[i] one += at a time
with i in that shuffled order (ours also in index order, for the ratio).
"ops" lines build term by term through the operators, "arr" lines from whole
lists or arrays, "floor" is one NumPy pass over the same indices and
coefficients. Time: best of up to --repeat runs with the
cyclic GC off (runs stop early past --budget seconds). Memory: RSS growth per
term in the first run, its peak while building and what is kept while the
result is alive (after malloc_trim), from the second run when there is one.
Ratios are to the fastest peer of the same group. A line process stops after
--timeout seconds; the runs it finished by then count.
"""

import argparse
import json
import os
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
MARK = "W1RESULT "
sys.path.insert(0, str(HERE.parent))
from peers import importable, install_module, log, make_venv, pip  # noqa: E402

# side -> PyPI package (None: not a peer)
SIDES = {"ov": None, "dimod": "dimod", "pulp": "PuLP", "mip": "mip", "pyomo": "Pyomo", "ortools": "ortools",
         "linopy": "linopy", "numpy": None}
LABELS = {"ov": "_ov", "numpy": "numpy"}
IMPORTS = {"dimod": "dimod", "PuLP": "pulp", "mip": "mip", "Pyomo": "pyomo", "ortools": "ortools", "linopy": "linopy"}
WORKLOADS = {"A": "sum of n variables", "B": "sum of n products c*x", "C": "n/100 += of 100-term expressions",
             "D": "n single-term += in random order"}
FORMS = {"ops": "by operators", "arr": "from lists or arrays", "rnd": "random blocks"}


def set_up(venv, install, module_path, sides):
    """Returns the venv's interpreter and a note per side that cannot run."""
    notes = {}
    py = make_venv(venv)
    if not install:
        return py, notes
    if not importable(py, "numpy") and not pip(py, "numpy", logfile=os.devnull):
        sys.exit("cannot install numpy into " + str(venv))
    for package, module in IMPORTS.items():
        if module in sides and not importable(py, module):
            log(f"installing {package}")
            if not pip(py, package, logfile=os.devnull):
                notes[package] = "not installed"
    if "ov" in sides and module_path is None:
        why = install_module(py, venv, ROOT / "build" / "bench-w1")
        if why:
            notes["ov"] = why
    return py, notes


def run_worker(py, side, args, extra, timeout):
    cmd = [str(py), str(HERE / "worker.py"), "--side", side, *extra]
    if side == "ov" and args.module_path:
        cmd += ["--module-path", str(Path(args.module_path).resolve())]
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, cwd=HERE)
        out, err, why = done.stdout, done.stderr, f"exit {done.returncode}"
    except subprocess.TimeoutExpired as e:
        out, err, why = _text(e.stdout), _text(e.stderr), f"timed out after {timeout} s"
        if MARK not in out:
            return {"status": why}
    for line in reversed(out.splitlines()):
        if line.startswith(MARK):
            result = json.loads(line[len(MARK):])
            if why.startswith("timed out"):
                result["note"] = f"stopped: {why}"
            return result
    tail = (err.strip().splitlines() or ["no output"])[-1]
    return {"status": "failed", "why": f"{why}: {tail}"}


def _text(raw):
    return raw.decode(errors="replace") if isinstance(raw, bytes) else (raw or "")


def per_term(r, field):
    value = r.get(field)
    return None if value is None else value / r["n"]


def ratio(value, ref):
    return "-" if value is None or not ref else f"{value / ref:.2f}"


def row(label, form, r, ref):
    if r.get("status") != "ok":
        why = f": {r['why']}" if r.get("why") else ""
        return f"  {label:<14}{form:<38}{r['status']}{why}"
    peak, kept = per_term(r, "peak"), per_term(r, "kept")
    notes = f"{r['runs']} run{'s' if r['runs'] > 1 else ''}"
    notes += "" if r["warm_memory"] else ", cold memory"
    notes += f"; {r['note']}" if r.get("note") else ""
    return (f"  {label:<14}{form:<38}{r['time']:>10.4f}{ratio(r['time'], ref.get('time')):>8}"
            f"{'-' if peak is None else f'{peak:.1f}':>13}{ratio(peak, ref and per_term(ref, 'peak')):>7}"
            f"{kept:>13.1f}{ratio(kept, ref and per_term(ref, 'kept')):>7}   ({notes})")


def table(results, infos, n, repeat):
    head = (f"{'side':<16}{'form':<38}{'time s':>10}{'x':>8}"
            f"{'peak B/term':>13}{'x':>7}{'kept B/term':>13}{'x':>7}")
    lines = [f"W1 at n = {n:,} terms. time: best of up to {repeat} runs, cyclic GC off. "
             "B/term: RSS growth per term in the second run,",
             "peak while building and kept with the result alive. x: ratio to the fastest peer of the group.",
             "", head]
    order = ["A.ops", "A.arr", "B.ops", "B.arr", "C.ops", "C.rnd", "C.arr", "D.ops"]
    groups = {".".join(key.split(".")[:2]) for _, key in results if not key.endswith("floor")}
    for group in sorted(groups, key=order.index):
        work, form = group.split(".")
        rows = sorted(((side, key, r) for (side, key), r in results.items()
                       if key == group or key.startswith(group + ".")
                       or (key == work + ".floor" and form in ("ops", "arr"))),
                      key=lambda row: list(SIDES).index(row[0]))
        peers = [r for side, _, r in rows if SIDES[side] and r.get("status") == "ok"]
        fastest = min(peers, key=lambda r: r["time"]) if peers else {}
        lines.append(f"\n{work} {WORKLOADS[work]}, {FORMS[form]}")
        for side, key, r in rows:
            label = f"{SIDES[side] or LABELS[side]} {infos[side].get('version', '')}".strip()
            lines.append(row(label, infos[side].get("lines", {}).get(key, key), r, fastest))
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--n", type=int, default=1_000_000, help="terms per line (a multiple of 100)")
    ap.add_argument("--repeat", type=int, default=5, help="runs per line at most (best is shown)")
    ap.add_argument("--budget", type=float, default=6.0, help="seconds of runs per line before stopping early")
    ap.add_argument("--timeout", type=int, default=60, help="seconds per line process")
    ap.add_argument("--sides", default=",".join(SIDES), help="comma-separated: " + ",".join(SIDES))
    ap.add_argument("--module-path", help="a build tree holding _ov, used instead of installing the package")
    ap.add_argument("--venv", default=str(HERE.parent / ".venv-w1"))
    ap.add_argument("--no-install", action="store_true", help="use the venv as it is")
    ap.add_argument("--json", help="also write the results to this file")
    args = ap.parse_args()
    if args.n % 100:
        ap.error("--n must be a multiple of 100")
    sides = [s for s in args.sides.split(",") if s]
    unknown = set(sides) - set(SIDES)
    if unknown:
        ap.error(f"unknown sides: {', '.join(sorted(unknown))}")

    py, notes = set_up(Path(args.venv).resolve(), not args.no_install, args.module_path, sides)
    results, infos = {}, {}
    start = time.perf_counter()
    for side in sides:
        note = notes.get(SIDES[side] or side)
        info = {"status": note} if note else run_worker(py, side, args, ["--info"], 120)
        infos[side] = info
        if info["status"] != "ok":
            log(f"{side}: {info['status']} {info.get('why', '')}")
            for key in ("A.ops", "B.ops", "C.ops") if side != "numpy" else ():
                results[(side, key)] = info
            continue
        if info.get("where"):
            log(f"our module: {info['where']}")
        for key in info["lines"]:
            log(f"{side} {key}")
            extra = ["--line", key, "--n", str(args.n), "--repeat", str(args.repeat), "--budget", str(args.budget)]
            results[(side, key)] = run_worker(py, side, args, extra, args.timeout)
    log(f"ran in {time.perf_counter() - start:.0f} s")
    print(table(results, infos, args.n, args.repeat))
    if args.json:
        Path(args.json).write_text(json.dumps(
            {"n": args.n, "infos": infos, "results": [{"side": s, "line": k, **r} for (s, k), r in results.items()]},
            indent=1))


if __name__ == "__main__":
    main()
