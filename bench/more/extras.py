"""The benchmarks beyond the six workloads, each run by bench/run.py under its
name (--workloads NAME; `more` runs them all) and printed in a form of its
own after the workloads' table. Each takes the run and a fresh directory; the
sides they start live beside this file, one folder each:

  solutions       solutions/      making solutions from arrays and dicts, solution blobs, next to dimod
  passes          passes/         the binary-spin pass and a plan of Python no-op steps, next to dimod
  pm              pm/             an empty plan next to one deep copy of the model
  plans           plans/          the requirement check and the run of plans of 4k, 16k and 64k steps
  read_solutions  read_solutions/ reading an evaluated solution from Python, next to dimod's SampleSet
  w3_core         (w3_evaluation, w6_blobs, cpp/bench_w3_core) W3 through the core alone, with model blobs
  w1_lines        (w1_expressions) W1 with every line in a process of its own and its memory per term
  constraints     constraints/    add_constraints of 10^4 constraints, next to python-mip and PuLP
  expressions     expressions/    quicksum, += and small expressions: ns and memory per term
  call, capsule, variables  binding/  the binding layer's costs (the test-only extensions)
  scaling         scaling/        every main operation at three sizes, with the fitted exponents
  cpp             cpp/            the C++ benchmarks of the core (built here into build/bench-cpp)
"""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

from peers import load, log, side
from w1_lines import w1_lines

MORE = Path(__file__).resolve().parent
BENCH = MORE.parent
OURS = "_ov"
JOBS = os.environ.get("JOBS", "4")  # compile jobs of the builds a benchmark needs


# ---- solutions, passes, pm, reading solutions --------------------------------------------------------

def solutions(run, work):
    common = load(BENCH / "w3_evaluation" / "common.py", "w3_common")
    common.make_workload(work, **(dict(samples=1000, big_variables=10_000, big_rows=10_000) if run.quick else {}))
    folder = MORE / "solutions"
    ours = run.figures(OURS, folder / "side_ov.py", [work], mark=common.MARK)
    theirs = run.figures("dimod", folder / "side_dimod.py", [work], mark=common.MARK)
    if ours is None or theirs is None:
        print("a side failed or is missing (see above)")
        return
    print(f"{'line':<28}{'ours':>12}{'dimod':>12}{'ratio':>8}")
    for key in ours:
        a, b = ours[key], theirs.get(key)
        if b is None:
            continue
        unit = "B" if key.startswith("bytes") else "s"
        print(f"{key:<28}{a:>11.4g}{unit}{b:>11.4g}{unit}{a / b:>8.2f}")


def passes(run, work):
    folder = MORE / "passes"
    common = load(folder / "common.py", "passes_common")
    common.make_workload(work)
    o = run.figures(OURS, folder / "side_ov.py", [work], mark=common.MARK, paths=[folder]) or {}
    p = run.figures("dimod", folder / "side_dimod.py", [work], mark=common.MARK, paths=[folder]) or {}

    def ms(v):
        return "n/a" if v is None else f"{v * 1e3:.3f}"

    def ratio(a, b):
        return "n/a" if a is None or not b else f"{a / b:.3f}"

    rows = [
        ("PyBinarySpinPass(Binary).forward", o.get("forward"), "bqm.change_vartype(BINARY)", p.get("forward")),
        ("PyBinarySpinPass.backward, 10^3", o.get("backward"), "SampleSet.change_vartype", p.get("backward")),
        ("no-op Python step (plan of 100)", o.get("plan_step"), "floor: 2 deep_clone + calls", o.get("floor_step")),
    ]
    print(f"{'ours':34} {'ms':>10}   {'reference':30} {'ms':>10} {'ratio':>7}")
    for label, mine, ref_label, ref in rows:
        print(f"{label:34} {ms(mine):>10}   {ref_label:30} {ms(ref):>10} {ratio(mine, ref):>7}")
    if not o or not p:
        print("a side failed (see above)")


def pm(run, work):
    target = 1.5
    figures = run.figures(OURS, MORE / "pm" / "side_ov.py", mark="PMRESULT ")
    if figures is None:
        print("the side failed (see above)")
        return
    ran, copy = figures["run"], figures["deep_clone"]
    print(f"{'PyPassManager(None).run(m)':30} {ran * 1e3:10.3f} ms")
    print(f"{'m.deep_clone()':30} {copy * 1e3:10.3f} ms")
    ratio = ran / copy
    print(f"ratio {ratio:.3f} (target at most {target}): {'met' if ratio <= target else 'MISSED'}")


def plans(run, work):
    figures = run.figures(OURS, MORE / "plans" / "side_ov.py", mark="PLANSRESULT ")
    if figures is None:
        print("the side failed (see above)")
        return
    sizes = list(figures)
    lines = list(figures[sizes[0]])
    print(f"{'steps of each kind':34}" + "".join(f"{int(n):>10,}" for n in sizes)
          + "".join(f"{f'{b} / {a}':>16}" for a, b in zip(sizes, sizes[1:])))
    for line in lines:
        times = [figures[n][line] for n in sizes]
        print(f"{line + ', s':34}" + "".join(f"{t:>10.4f}" for t in times)
              + "".join(f"{b / a:>15.2f}x" for a, b in zip(times, times[1:])))
    print("each size is 4x the one before: a walk that grows as the plan does takes about 4x as long")


def read_solutions(run, work):
    w3 = BENCH / "w3_evaluation"
    common = load(w3 / "common.py", "w3_common")
    common.make_workload(work, big_variables=10, big_rows=10, **(dict(samples=1000) if run.quick else {}))
    folder = MORE / "read_solutions"
    o = run.figures(OURS, folder / "side_ov.py", [work], mark=common.MARK, paths=[folder, w3]) or {}
    p = run.figures("dimod", folder / "side_dimod.py", [work], mark=common.MARK, paths=[folder, w3]) or {}

    def cell(v):
        return "n/a" if v is None else f"{v * 1e3:.3f}"

    rows = [
        ("aggregate()", "aggregate", "aggregate()", "aggregate"),
        ("filter_feasible()", "filter_feasible", "filter(lambda d: d.is_feasible)", "filter"),
        ("filter(lambda r: r.feasible)", "filter", "filter(lambda d: d.is_feasible)", "filter"),
        ("best()", "best", "lowest()", "lowest"),
        ("expectation_value(Obj)", "expectation", "weighted mean of record.energy", "mean"),
        ("cvar(0.1, Obj)", "cvar", "", None),
        ("results, reading obj_value", "iterate", "data(), reading energy", "iterate"),
        ("samples.tolist()", "tolist", "", None),
        ("str(solution)", "str", "str(sampleset)", "str"),
    ]
    print(f"built from: {o.get('built', 'n/a')}")
    print(f"{'ours':30} {'ms':>10}   {'dimod':34} {'ms':>10} {'ratio':>7}")
    for label, key, peer_label, peer_key in rows:
        mine, theirs = o.get(key), p.get(peer_key) if peer_key else None
        ratio = f"{mine / theirs:.3f}" if mine is not None and theirs else ""
        print(f"{label:30} {cell(mine):>10}   {peer_label:34} {cell(theirs) if peer_key else '':>10} {ratio:>7}")
    if not o or not p:
        print("a side failed (see above)")


# ---- W3 through the core ------------------------------------------------------------------------------

def w3_core(run, work):
    w3, w6 = BENCH / "w3_evaluation", BENCH / "w6_blobs"
    common = load(w3 / "common.py", "w3_common")
    common.make_workload(work, **(dict(samples=1000, big_variables=10_000, big_rows=10_000) if run.quick else {}))
    shape = json.loads((work / "shape.json").read_text())
    core = cpp_tree(run, "bench_w3_core")
    ov = run.figures(OURS, w3 / "side_ov.py", [work], mark=common.MARK, paths=[w3])
    ov_core = None
    if ov and core:
        log("core evaluation")
        ov_core = side([str(core / "bench_w3_core"), str(work / "model.bin"), str(work / "samples.bin"),
                        str(shape["samples"]), str(shape["variables"]), "1000"], mark=common.MARK, bare=True)
    peer = run.figures("dimod", w3 / "side_dimod.py", [work], mark=common.MARK, paths=[w3])
    blobs = run.figures(OURS, w6 / "side_ov.py", [work], mark=common.MARK, paths=[w3]) or {}
    peer_blobs = run.figures("dimod", w6 / "side_dimod.py", [work], mark=common.MARK, paths=[w3]) or {}
    one = {"OMP_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}
    floor = run.figures("NumPy floor (one thread)", w3 / "side_numpy.py", [work], mark=common.MARK, paths=[w3],
                        env=one)

    def cell(ours, theirs):
        if ours is None:
            return "n/a"
        if theirs is None:
            return f"{ours:.4g}"
        return f"{ours:.4g} ({ours / theirs:.2f}x)"

    p = peer or {}
    samples = f"10^{len(str(shape['samples'])) - 1}"
    rows = [
        (f"evaluate, {samples} samples (from_arrays)", (ov or {}).get("evaluate"), p.get("evaluate"), "s"),
        (f"evaluate, {samples} samples (core, all cores)", (ov_core or {}).get("evaluate"), p.get("evaluate"), "s"),
        ("violated constraints, 10^3 rows (core)", (ov_core or {}).get("violated"), p.get("violated"), "s"),
    ]
    for label, compress in (("zstd 3", "zstd"), ("plain", "plain")):
        for what, unit in (("encode", "s"), ("decode", "s"), ("bytes", "B")):
            key = f"model_{what}_{compress}"
            rows.append((f"{what} {label}", blobs.get(key), peer_blobs.get(key), unit))
    print(f"{'line':44} {'_ov (ratio to dimod)':>24} {'dimod':>12}")
    for label, ours, theirs, unit in rows:
        print(f"{label:44} {cell(ours, theirs):>24} {('n/a' if theirs is None else f'{theirs:.4g}'):>12}  {unit}")
    if floor:
        print(f"{'evaluate, NumPy dense floor (1 thread)':44} {floor['evaluate']:>24.4g}")
    if peer is None:
        print("dimod: did not install or failed (see above)")
    print("dimod's compressed CQM file is set against our zstd 3 blob, its plain file against our plain one.")


# ---- scripts that print their own tables -------------------------------------------------------------

def scaling(run, work):
    if run.module_path is None:
        print("runs on a build tree only: give --module-path")
        return
    quick = ["--quick"] if run.quick else []
    run.script(MORE / "scaling" / "scaling.py", ["--module-path", run.module_path, *quick])


def constraints(run, work):
    run.script(MORE / "constraints" / "constraints.py")


def expressions(run, work):
    run.script(MORE / "expressions" / "expressions.py")


def binding(name):
    def bench(run, work):
        if testing_modules(run):
            run.script(MORE / "binding" / f"{name}.py", paths=[MORE / "binding"])
    return bench


def testing_modules(run):
    """The test-only extensions beside our module: built in its tree when
    missing (`make test` builds them there too)."""
    tree = Path(run.module_path or "")
    if run.module_path and all(any(tree.glob(f"{m}*.so")) for m in ("_ov_testing", "_ov_peer")):
        return True
    if not (run.module_path and (tree / "CMakeCache.txt").exists()):
        print("needs the test-only extensions, built in a build tree: give --module-path")
        return False
    log(f"building the test-only extensions in {tree}")
    if subprocess.run([tool("cmake"), "--build", str(tree), "--target", "_ov_testing", "_ov_peer", "-j", JOBS],
                      env=build_env(run)).returncode:
        run.failed.append("the test-only extensions")
        return False
    return True


# ---- the C++ benchmarks ------------------------------------------------------------------------------

def cpp(run, work):
    sources = sorted(p.stem for p in (MORE / "cpp").glob("bench_*.cpp"))
    # bench_w3_core reads the W3 workload's files: the w3_core benchmark runs it
    names = [n for n in sources if n != "bench_w3_core"]
    tree = cpp_tree(run, *names)
    if tree is None:
        return
    for name in names:
        print(f"\n### {name}\n", flush=True)
        if subprocess.run([str(tree / name)]).returncode:
            run.failed.append(name)


def cpp_tree(run, *targets):
    """Builds the C++ benchmarks named (Release, the core alone) into
    build/bench-cpp; returns the tree, or None after noting the failure."""
    tree = run.root / "build" / "bench-cpp"
    env = build_env(run)
    log(f"building {', '.join(targets)} in {tree}")
    configure = [tool("cmake"), "-S", str(run.root), "-B", str(tree), "-G", "Ninja", "-DOV_BUILD_BENCH=ON",
                 "-DOV_BUILD_PYTHON=OFF", "-DOV_BUILD_TESTS=OFF", "-DCMAKE_BUILD_TYPE=Release"]
    if shutil.which("ninja", path=env["PATH"]):
        configure.append(f"-DCMAKE_MAKE_PROGRAM={shutil.which('ninja', path=env['PATH'])}")
    build = [tool("cmake"), "--build", str(tree), "--target", *targets, "-j", JOBS]
    for cmd in (configure, build):
        done = subprocess.run(cmd, env=env, capture_output=True, text=True)
        if done.returncode:
            print(f"the C++ build failed:\n{(done.stdout + done.stderr)[-2000:]}")
            run.failed.append("the C++ build")
            return None
    return tree


def tool(name):
    """cmake from the project's .venv (where `make` puts it), else from PATH."""
    own = BENCH.parent / ".venv" / "bin" / name
    return str(own) if own.exists() else name


def build_env(run):
    """The compiler cache shared with the other build trees (as scripts/dev.sh sets it)."""
    cache = os.environ.get("XDG_CACHE_HOME", str(Path.home() / ".cache"))
    return {**os.environ, "PATH": f"{BENCH.parent / '.venv' / 'bin'}{os.pathsep}{os.environ['PATH']}",
            "CCACHE_DIR": os.environ.get("CCACHE_DIR", f"{cache}/ov-ccache"), "CCACHE_BASEDIR": str(run.root),
            "CCACHE_NOHASHDIR": "1", "CXX": os.environ.get("CXX", "/usr/bin/g++")}


# name -> (what it measures, the benchmark, the peers it runs)
EXTRAS = {
    "solutions": ("making solutions and their blobs, next to dimod", solutions, ("dimod",)),
    "passes": ("the binary-spin pass and Python-defined steps, next to dimod", passes, ("dimod",)),
    "pm": ("an empty plan next to one deep copy of the model", pm, ()),
    "plans": ("the requirement check and the run of plans of 4k to 64k steps", plans, ()),
    "read_solutions": ("reading an evaluated solution from Python, next to dimod", read_solutions, ("dimod",)),
    "w3_core": ("W3 through the core alone, and model blobs, next to dimod", w3_core, ("dimod",)),
    "w1_lines": ("W1, every line in its own process, with memory per term", w1_lines,
                 ("dimod", "PuLP", "mip", "Pyomo", "OR-Tools", "linopy")),
    "constraints": ("adding 10^4 constraints at once, next to python-mip and PuLP", constraints, ("mip", "PuLP")),
    "expressions": ("building expressions from Python: ns and memory per term", expressions, ()),
    "call": ("the call wrapper next to plain C calls", binding("call"), ()),
    "capsule": ("one capsule exchange next to NumPy's", binding("capsule"), ()),
    "variables": ("adding variables one by one", binding("variables"), ()),
    "scaling": ("every main operation at three sizes, with fitted exponents", scaling, ("dimod",)),
    "cpp": ("the C++ benchmarks of the core", cpp, ()),
}

