"""The measuring of the scaling run (scaling.py beside this file, which holds
the operations): each operation timed at three sizes, its exponent fitted,
the table and the aims of the reads between adds reported."""

import argparse
import gc
import json
import signal
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "bench"))
from peers import log  # noqa: E402

LIMIT = 1.15
GROWTH = 4
REPEAT = 3
SHORT = 0.2  # seconds: a call this quick is repeated (up to 50 times) until this much is spent
RUN_LIMIT = 120  # seconds: one call past this is stopped at its next Python instruction


# ---- measuring --------------------------------------------------------------------------------------

class RunLimit(BaseException):
    """Not an Exception, so that no handler of the module under test keeps it."""


def _stop(signum, frame):
    raise RunLimit


def best_of(prepare_once, fresh):
    """The least time of REPEAT runs (one run only when it takes more than a
    second; more runs, up to 50, while they add up to less than SHORT
    seconds where one preparation serves every run, so that a quick call is
    not judged by a few noisy runs), the cyclic
    GC off while timing, as timeit does."""
    times = []
    go = None if fresh else prepare_once()

    def more():
        if not times:
            return True
        if len(times) < REPEAT:
            return min(times) < 1.0
        return not fresh and len(times) < 50 and sum(times) < SHORT
    while more():
        if fresh:
            go = prepare_once()
        gc.collect()
        gc.disable()
        signal.alarm(RUN_LIMIT)
        try:
            start = time.perf_counter()
            go()
            times.append(time.perf_counter() - start)
        finally:
            signal.alarm(0)
            gc.enable()
    return min(times)


def fit(points):
    """k of log t = k log n + c, least squares."""
    xs = np.log([n for n, _ in points])
    ys = np.log([max(t, 1e-9) for _, t in points])
    return float(np.polyfit(xs, ys, 1)[0])


def measure(entry, order, scale, cap):
    sizes = [max(1, int(entry["base"] * scale)) * GROWTH ** i for i in range(3)]
    points, note = [], ""
    for n in sizes:
        try:
            prepare = entry["make"](n, order)
            t = best_of(prepare, entry["fresh"])
        except RunLimit:
            note = f"stopped at n = {n:,}: one call over {RUN_LIMIT} s"
            break
        except Exception as e:  # noqa: BLE001: the module's refusal is a finding, shown in the row
            note = f"n = {n:,}: {type(e).__name__}: {str(e)[:80]}"
            break
        finally:
            gc.collect()
        points.append((n, t))
        if n == sizes[-1]:
            break
        if t > cap:
            note = f"sizes after {n:,} not run: {t:.2f} s there"
            break
        if len(points) == 2 and t * GROWTH ** fit(points) > 4 * cap:
            note = f"{sizes[-1]:,} not run: {t * GROWTH ** fit(points):.1f} s foreseen"
            break
    k = fit(points) if len(points) >= 2 else None
    return points, k, note


def run(args, cases):
    scale = (1 / 8 if args.quick else 1.0) * args.scale
    only = [s for s in (args.only or "").split(",") if s]
    results = []
    signal.signal(signal.SIGALRM, _stop)
    start = time.perf_counter()
    for entry in cases:
        if only and not any(s in entry["name"] for s in only):
            continue
        for order in entry["orders"]:
            name = entry["name"] + (f" [{order}]" if order else "")
            began = time.perf_counter()
            points, k, note = measure(entry, order, scale, args.cap)
            log(f"{name}: k = {'-' if k is None else f'{k:.2f}'} ({time.perf_counter() - began:.1f} s with set-up)")
            flagged = (k is not None and k > LIMIT and not entry["nature"] and not entry["control"]
                       and not entry["peer"])
            results.append(dict(name=name, unit=entry["unit"], points=points, k=k, note=note,
                                nature=entry["nature"], control=entry["control"], peer=entry["peer"],
                                flagged=flagged))
    wall = time.perf_counter() - start
    print(report(results, wall, args))
    if args.json:
        Path(args.json).write_text(json.dumps(results, indent=1))
    return results


def report(results, wall, args):
    where = getattr(_ov, "__file__", "?")
    lines = [f"Scaling of our module ({where}): sizes n, 4n, 16n, best of {REPEAT} runs per size;",
             f"k: the fitted exponent of time ~ n^k; last step: the time at 16n over the time at 4n;",
             f"FLAG: k > {LIMIT} where the work is linear." + ("  (--quick)" if args.quick else ""), "",
             "| operation | n | seconds | k | last step | |", "|---|---|---|---:|---:|---|"]
    for r in results:
        sizes = " / ".join(f"{n:,}" for n, _ in r["points"]) + f" {r['unit']}"
        times = " / ".join(f"{t:.3g}" for _, t in r["points"])
        k = "-" if r["k"] is None else f"{r['k']:.2f}"
        seconds = [t for _, t in r["points"]]
        step = f"{seconds[2] / seconds[1]:.2f}x" if len(seconds) == 3 else "-"
        mark = ("FLAG" if r["flagged"] else "by nature: " + r["nature"] if r["nature"]
                else "control, not ours" if r["control"] else f"{r['peer']}, not ours" if r["peer"] else "")
        mark = "; ".join(filter(None, (mark, r["note"])))
        lines.append(f"| {r['name']} | {sizes} | {times} | {k} | {step} | {mark} |")
    flagged = [r for r in results if r["flagged"]]
    ours = [r for r in results if not r["control"] and not r["peer"]]
    controls = [r for r in results if r["control"] and r["k"] is not None]
    lines.append("")
    lines.append(f"{len(flagged)} of {len(ours)} operations flagged (k > {LIMIT})"
                 + (": " + "; ".join(f"{r['name']} {r['k']:.2f}" for r in flagged) if flagged else ""))
    if controls:
        lines.append("the interpreter alone over the same sizes: "
                     + "; ".join(f"{r['name'][len('control: '):]} {r['k']:.2f}" for r in controls))
    lines += point_reads(results)
    lines.append(f"ran in {wall:.0f} s")
    return "\n".join(lines)


def point_reads(results):
    """The loops with a read after every add, in random order, against their
    aims: the time at 4n over the time at n for the two largest sizes (within
    6), over the same loop in index order at the middle size (within 5), and
    over dimod's linear loop in the same order at the largest size (within 3)."""
    by_name = {r["name"]: r for r in results}
    ours = ["e += x[i]; e.get_linear(x[i])", "e += x[i]*x[i+1]; e.get_quadratic(x[i], x[i+1])",
            "m.objective += x[i]; m.objective.get_linear(x[i])"]
    dimod_line = by_name.get("dimod: bqm.add_linear(i, 1.0); bqm.get_linear(i) [random]")

    def at(r, k):
        return r["points"][k] if r and len(r["points"]) > k else (None, None)

    out = []
    for name in ours:
        shuffled, index = by_name.get(name + " [random]"), by_name.get(name + " [index]")
        if not shuffled:
            continue
        (n1, t1), (n2, t2) = at(shuffled, 1), at(shuffled, 2)
        figures = []
        if t1 and t2:
            figures.append(f"{n2:,} over {n1:,}: {t2 / t1:.2f}x (aim 6)")
        (m, t_index) = at(index, 1)
        if t1 and t_index and m == n1:
            figures.append(f"over index order at {n1:,}: {t1 / t_index:.2f}x (aim 5)")
        (m, t_dimod) = at(dimod_line, 2)
        if t2 and t_dimod and m == n2:
            figures.append(f"over dimod's add_linear + get_linear at {n2:,}: {t2 / t_dimod:.2f}x (aim 3)")
        if figures:
            out.append(f"a read after every add, random order, {name}: " + "; ".join(figures))
    return [""] + out if out else []


def main(doc, cases, use):
    """The run of `cases` as the command line asks; `use` is handed our
    module and NumPy once they are imported."""
    ap = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true", help="sizes 8x smaller, for a smoke run")
    ap.add_argument("--module-path", default=str(ROOT / "build" / "test"),
                    help="a build tree holding _ov (default build/test)")
    ap.add_argument("--only", help="comma-separated texts: run the operations whose name holds one")
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies every base size")
    ap.add_argument("--cap", type=float, default=1.0, help="seconds at a size past which no larger size runs")
    ap.add_argument("--json", help="also write the results to this file")
    args = ap.parse_args()

    module_path = Path(args.module_path).resolve()
    if not any(module_path.glob("_ov*.so")):
        sys.exit(f"no _ov in {module_path}: `make bench` builds one in build/test")
    sys.path.insert(0, str(module_path))
    global _ov, np
    import _ov
    import numpy as np
    use(_ov, np)
    run(args, cases)


_ov = np = None
