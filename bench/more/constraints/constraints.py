"""Adding many constraints at once: `add_constraints` of 10^4 constraints of
100 terms each, from a list and from a NumPy object array, next to python-mip
and PuLP adding the same constraints to a model.

    bench/run.py --workloads constraints

Each peer runs in a process of its own (the interpreter of bench/.venv, which
holds the peers), so that one side's heap does not weigh on another's. A peer
that cannot be imported is reported as missing.

Figures are the best of several runs; ratios are ours divided by the peer's
(below 1 means faster).
"""

import argparse
import json
import random
import subprocess
import sys
import time

N_CONSTRAINTS = 10_000
N_TERMS = 100
N_VARIABLES = 1_000
REPEAT = 3
PEERS = {"python-mip": "mip", "PuLP": "pulp"}


def rows():
    """The constraints as (indices, coefficients, rhs), the same in every process."""
    rng = random.Random(20240611)
    out = []
    for _ in range(N_CONSTRAINTS):
        idx = rng.sample(range(N_VARIABLES), N_TERMS)
        coef = [rng.randint(1, 9) for _ in idx]
        out.append((idx, coef, float(rng.randint(10, 500))))
    return out


def best(run):
    """Best (build, add) seconds of REPEAT runs; run() returns both."""
    results = [run() for _ in range(REPEAT)]
    return min(r[0] for r in results), min(r[1] for r in results)


def ours():
    import numpy as np
    from _ov import PyConstraintCollection, PyEnvironment, PyVariable, PyVtype, quicksum

    data = rows()
    env = PyEnvironment()
    xs = [PyVariable(f"x{i}", PyVtype.Real, env=env) for i in range(N_VARIABLES)]

    def build():
        return [quicksum(c * xs[i] for i, c in zip(idx, coef)) <= rhs for idx, coef, rhs in data]

    def run(form):
        t0 = time.perf_counter()
        constraints = build()
        t1 = time.perf_counter()
        if form == "array":
            array = np.empty(len(constraints), dtype=object)
            array[:] = constraints
            constraints = array
        coll = PyConstraintCollection()
        t2 = time.perf_counter()
        keys = coll.add_constraints(constraints, None)
        t3 = time.perf_counter()
        assert len(keys) == N_CONSTRAINTS and len(coll) == N_CONSTRAINTS
        return t1 - t0, t3 - t2

    return {form: best(lambda: run(form)) for form in ("list", "array")}


def time_peer(new_model, new_var, lin_sum, add, count):
    """Best (build, add) of building the constraints with lin_sum and adding
    them one by one with add(model, constraint, name)."""
    data = rows()

    def run():
        model = new_model()
        xs = [new_var(model, f"x{i}") for i in range(N_VARIABLES)]
        t0 = time.perf_counter()
        constraints = [lin_sum(c * xs[i] for i, c in zip(idx, coef)) <= rhs for idx, coef, rhs in data]
        t1 = time.perf_counter()
        for k, c in enumerate(constraints):
            add(model, c, f"c{k}")
        t2 = time.perf_counter()
        assert count(model) == N_CONSTRAINTS
        return t1 - t0, t2 - t1

    return best(run)


def peer_mip():
    import mip

    def new_model():
        m = mip.Model(solver_name=mip.CBC)
        m.verbose = 0
        return m

    return time_peer(new_model, lambda m, name: m.add_var(name=name), mip.xsum,
                     lambda m, c, name: m.add_constr(c, name=name), lambda m: m.num_rows)


def peer_pulp():
    import pulp

    return time_peer(lambda: pulp.LpProblem("bench", pulp.LpMinimize), lambda _, name: pulp.LpVariable(name),
                     pulp.lpSum, lambda m, c, name: m.addConstraint(c, name=name), lambda m: len(m.constraints))


def run_peer(name):
    proc = subprocess.run([sys.executable, __file__, "--peer", PEERS[name]], capture_output=True, text=True)
    if proc.returncode != 0:
        last = (proc.stderr.strip().splitlines() or ["no output"])[-1]
        return None, f"did not run: {last}"
    return tuple(json.loads(proc.stdout)), None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--peer", choices=sorted(PEERS.values()))
    args = parser.parse_args()
    if args.peer:
        print(json.dumps(peer_mip() if args.peer == "mip" else peer_pulp()))
        return

    print(f"{N_CONSTRAINTS} constraints of {N_TERMS} terms over {N_VARIABLES} variables; best of {REPEAT}")
    mine = ours()
    for form, (build_s, add_s) in mine.items():
        print(f"  ours, from {form:<7} build {build_s * 1e3:8.1f} ms   add_constraints {add_s * 1e3:8.1f} ms")
    for name in PEERS:
        figures, problem = run_peer(name)
        if problem:
            print(f"  {name}: {problem}")
            continue
        build_s, add_s = figures
        print(f"  {name:<18}  build {build_s * 1e3:8.1f} ms   add            {add_s * 1e3:8.1f} ms")
        for form, (my_build, my_add) in mine.items():
            print(f"    ours ({form}) / {name}: add {my_add / add_s:6.2f}x   "
                  f"build + add {(my_build + my_add) / (build_s + add_s):6.2f}x")


if __name__ == "__main__":
    main()
