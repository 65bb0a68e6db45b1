"""The six workloads of bench/run.py: each runs its sides (one process per
tool) and adds their lines to the run's table and notes.

  W1 expression building       w1_expressions (every line of a side in one process)
  W2 dense QUBO round trip     w2_qubo (with the BQM array lines)
  W3 evaluation, feasibility   w3_evaluation
  W4 LP/MPS write and read     w4_lp_mps
  W5 constrained to penalty    w5_penalty (transformation and back-mapping)
  W6 encode and decode         w6_blobs (model and solution blobs; the W3 workload's files)
"""

import json
import math
from pathlib import Path

from peers import close, load, measured_side

HERE = Path(__file__).resolve().parent
OURS = "_ov"
FLOOR = "NumPy floor"
TIMEOUT = 900


W1_GROUPS = {"A.ops": "A: sum of n variables, operators", "A.arr": "A: sum of n variables, arrays",
             "B.ops": "B: sum of n products c*x, operators", "B.arr": "B: sum of n products c*x, arrays",
             "C.ops": "C: n/100 += of 100-term expressions", "C.arr": "C: n/100 += of 100-term expressions, arrays",
             "C.rnd": "C: n/100 += of 100-term expressions, random blocks",
             "D.ops": "D: n single-term += in random order", "D.index": "D: the same += in index order",
             "E.ops": "E: n single-term += in random order, each term read after it is added",
             "E.index": "E: the same += and reads in index order"}
W1_SIDES = {OURS: "ov", "dimod": "dimod", "PuLP": "pulp", "mip": "mip", "Pyomo": "pyomo", "OR-Tools": "ortools",
            "linopy": "linopy", FLOOR: "numpy", "Python alone": "python"}


def w1(run, work):
    n = 100_000 if run.quick else 1_000_000
    run.sizes["W1"] = f"n = {n:,} terms"
    folder = HERE / "w1_expressions"
    times = {}  # tool -> line key -> seconds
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
            if key.endswith(".index"):
                group = key.split(".")[0] + ".index"
            if group.endswith(".floor"):
                group = group.replace(".floor", ".arr")
            label = f"{tool}: {line['label']}" + (f" ({line['note']}, {line.get('runs', 0)} run)"
                                                   if line.get("note") and line.get("runs") else "")
            ok = line.get("status") == "ok"
            run.add("W1", W1_GROUPS[group], label, line.get("time") if ok else None, None, rss,
                    None if ok else ": ".join(filter(None, (line.get("status"), line.get("why")))))
            if ok:
                times.setdefault(tool, {})[key] = line["time"]
    run.notes.extend(w1_ratios(times))


# The ratios the README's prose explains, each of two lines of this run:
# (what, tool, line over, line under).
W1_RATIOS = (
    ("D shuffled over index order", OURS, "D.ops", "D.ops.index"),
    ("D shuffled over index order", "dimod", "D.ops", "D.ops.index"),
    ("D shuffled over index order", "Python alone", "D.ops", "D.ops.index"),
    ("E shuffled over index order", OURS, "E.ops", "E.ops.index"),
    ("E shuffled over index order", "dimod", "E.ops", "E.ops.index"),
    ("E shuffled over D shuffled (the reads' share)", OURS, "E.ops", "D.ops"),
    ("E shuffled over D shuffled (the reads' share)", "dimod", "E.ops", "D.ops"),
    ("C random blocks over contiguous, the loop alone", OURS, "C.rnd", "C.ops"),
    ("C random blocks over contiguous, with the read after the loop", OURS, "C.rnd.read", "C.ops.read"),
)


def w1_ratios(times):
    """One note per ratio whose two lines both ran."""
    notes = []
    for what, tool, over, under in W1_RATIOS:
        mine = times.get(tool, {})
        if over in mine and under in mine:
            notes.append(f"W1 {what}, {tool}: {mine[over] / mine[under]:.2f}x")
    return notes


def w2(run, work):
    folder = HERE / "w2_qubo"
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
        same = math.isclose(ours["dense"][0], peer["dense_dict"], rel_tol=1e-9)
        run.notes.append(f"W2 cross-check dense dict energy: {'equal' if same else 'DIFFERENT'}")
    if ours:
        run.notes.append("W2 floor of the BQM lists (ndarray.tolist of the four arrays): "
                         f"{ours['lists_floor']:.4f} s")


def w3(run, work):
    folder = HERE / "w3_evaluation"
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
    folder = HERE / "w4_lp_mps"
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
    found = {k: v for part in results.values() if part for k, v in part.items()}
    mismatches = {k: v for k, v in found.items() if k.endswith("mismatches")}
    of = f" (of {found['coefficients']:,} per file)" if "coefficients" in found else ""
    run.notes.append(f"W4 coefficients{of} differing from the workload, bit for bit, when we read each tool's files "
                     "(ov_*: highspy reads ours): " + json.dumps(mismatches))
    digits = {k[:-len("_digits")]: v for k, v in found.items() if k.endswith("_digits")}
    if digits:
        run.notes.append("W4 significant digits each tool's file keeps where its coefficients differ (the most of "
                         "any that differs; null: one is no rounding of the original): " + json.dumps(digits))


def w5(run, work):
    folder = HERE / "w5_penalty"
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
    folder = HERE / "w6_blobs"
    run.sizes["W6"] = (f"model of {run.w3_sizes['big_variables']:,} binaries and {run.w3_sizes['big_rows']:,} rows "
                       f"of 3 terms; solution of the W3 samples")
    ours = {"zstd": "zstd level 3", "plain": "uncompressed"}
    forms = {(OURS, "model"): ours, (OURS, "solution"): ours,
             ("dimod", "model"): {"zstd": "CQM file, compressed", "plain": "CQM file"},
             ("dimod", "solution"): {"plain": "SampleSet serializable, packed, as JSON"},
             ("OR-Tools", "model"): {"plain": "model proto (MPModelProto) bytes"}}
    both = {}  # tool -> plain model encode plus decode
    for tool, script in ((OURS, "side_ov.py"), ("dimod", "side_dimod.py"), ("OR-Tools", "side_ortools.py")):
        figures, rss = run.side("W6", tool, folder / script, [work], mark="W3RESULT ",
                                paths=[folder, HERE / "w3_evaluation"])
        if figures and "model_encode_plain" in figures and "model_decode_plain" in figures:
            both[tool] = figures["model_encode_plain"] + figures["model_decode_plain"]
        for what in ("model", "solution") if figures else ():
            for form in ("zstd", "plain"):
                for step in ("encode", "decode"):
                    key = f"{what}_{step}_{form}"
                    if key in figures:
                        size = figures[f"{what}_bytes_{form}"] if step == "encode" else None
                        compressed = "compressed" if form == "zstd" else "plain"
                        run.add("W6", f"{what} blob {step}, {compressed}", f"{tool}: {forms[tool, what][form]}",
                                figures[key], size, rss)
    if OURS in both and "OR-Tools" in both:
        run.notes.append(f"W6 plain model encode plus decode, {OURS} over OR-Tools' proto: "
                         f"{both[OURS] / both['OR-Tools']:.2f}x")


WORKLOADS = {"W1": w1, "W2": w2, "W3": w3, "W4": w4, "W5": w5, "W6": w6}
