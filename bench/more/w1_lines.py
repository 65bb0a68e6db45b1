"""W1 with every line of every side in a process of its own, which lets the
table show the memory per term beside the time (the six workloads' W1 runs
all lines of a side in one process).

Lines: A sums n variables, B sums n products c*x (the products are made inside
the timed call, as a user writes them), C adds n/100 expressions of 100 terms
each into one with +=, their variables contiguous ("ops") or a seeded shuffle
cut into blocks ("rnd"), D adds n single terms 2.0 * x[i] one += at a time
with i in that shuffled order (ours also in index order, for the ratio).
"ops" lines build term by term through the operators, "arr" lines from whole
lists or arrays, "floor" is one NumPy pass over the same indices and
coefficients. Time: best of up to REPEAT runs with the cyclic GC off (runs
stop early past BUDGET seconds). Memory: RSS growth per term in the first run,
its peak while building and what is kept while the result is alive (after
malloc_trim), from the second run when there is one. Ratios are to the
fastest peer of the same group. A line process stops after TIMEOUT seconds;
the runs it finished by then count.
"""

import json
import subprocess
import time
from pathlib import Path

from peers import log

W1 = Path(__file__).resolve().parent.parent / "w1_expressions"
MARK = "W1RESULT "
REPEAT, BUDGET, TIMEOUT = 5, 6.0, 60

# side -> the peer's label (None: not a peer)
SIDES = {"ov": None, "dimod": "dimod", "pulp": "PuLP", "mip": "mip", "pyomo": "Pyomo", "ortools": "ortools",
         "linopy": "linopy", "numpy": None}
TOOLS = {"ortools": "OR-Tools"}  # the run's name of a peer where it differs
LABELS = {"ov": "_ov", "numpy": "numpy"}
WORKLOADS = {"A": "sum of n variables", "B": "sum of n products c*x", "C": "n/100 += of 100-term expressions",
             "D": "n single-term += in random order",
             "E": "n single-term += in random order, each term read after it is added"}
FORMS = {"ops": "by operators", "arr": "from lists or arrays", "rnd": "random blocks"}


def w1_lines(run, work):
    n = 100_000 if run.quick else 1_000_000
    results, infos = {}, {}
    start = time.perf_counter()
    for side in SIDES:
        peer = TOOLS.get(side, SIDES[side])
        info = ({"status": f"missing: {run.missing[peer]}"} if peer in run.missing
                else run_worker(run, side, ["--info"], 120))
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
            extra = ["--line", key, "--n", str(n), "--repeat", str(REPEAT), "--budget", str(BUDGET)]
            results[(side, key)] = run_worker(run, side, extra, TIMEOUT)
    log(f"ran in {time.perf_counter() - start:.0f} s")
    print(table(results, infos, n, REPEAT))


def run_worker(run, side, extra, timeout):
    cmd = [run.py, str(W1 / "worker.py"), "--side", side, *extra]
    if side == "ov" and run.module_path:
        cmd += ["--module-path", run.module_path]
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, cwd=W1)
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
    order = ["A.ops", "A.arr", "B.ops", "B.arr", "C.ops", "C.rnd", "C.arr", "D.ops", "E.ops"]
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
