"""Writes the seeds of the Python-level harness into tests/fuzz/corpus/fuzz_python: a valid
input for each decoder and reader, with the trailing bytes the harness reads to pick it.
Run by hand after a format change, from the repository root, with atheris and the module
on the path:
    PYTHONPATH=build/check:tests/fuzz build/fuzz/.venv/bin/python tests/fuzz/seeds/make_python_seeds.py
"""
import atheris, hashlib, os, itertools
import _ov as ov
import fuzz_python as f

def target_of(data):
    return f.TARGETS[atheris.FuzzedDataProvider(data).ConsumeIntInRange(0, len(f.TARGETS) - 1)]

def works(data, name, strict):
    fdp = atheris.FuzzedDataProvider(data)
    t = f.TARGETS[fdp.ConsumeIntInRange(0, len(f.TARGETS) - 1)]
    if t.__name__ != name: return False
    if not strict: return True
    try:
        t(fdp); return True
    except Exception:
        return False

def find(name, heads, strict=True):
    for h in heads:
        for s in range(256):
            d = h + bytes([s])
            if works(d, name, strict): return d
    raise SystemExit("none for " + name)

m = ov.PyModel("m", ov.PySense.Min, None)
x, y = m.add_variable("x"), m.add_variable("y")
z = m.add_variable("z", ov.PyVtype.Integer, -2, 3)
m.objective = x * y + 2 * x - y + 3 * z
m.add_constraint(x + y <= 1)
m.add_constraint(x - z == 0)
lp, mps = ov.PyLpTranslator.from_ov(m), ov.PyMpsTranslator.from_ov(m)
sol = ov.PySolution.from_random(3, 7, None, m, None, None)
out = ov.PyPassManager([ov.PyToUnconstrainedBinaryPipeline(2.0)]).run(m)
back_sol = ov.PySolution.from_random(2, 3, None, out.model, None, None)
seeds = [
    find("model_blob", [m.encode()]),
    find("solution_blob", [sol.encode()]),
    find("lp_text", [p + lp.encode() for p in (b"\x00", b"\x01", b"")]),
    find("mps_text", [p + mps.encode() for p in (b"\x00", b"\x01", b"")]),
    find("qubo_arrays", [bytes(range(96))]),
    find("bqm_arrays", [bytes(range(120))], strict=False),
]
rec = out.record.encode() + back_sol.encode()
n = len(out.record.encode())
done = False
for k in (1, 2):
    for v in range(256 ** k):
        tail = v.to_bytes(k, "big")
        for s in range(256):
            d = rec + tail + bytes([s])
            if target_of(d).__name__ != "record_blob": continue
            fdp = atheris.FuzzedDataProvider(d); fdp.ConsumeIntInRange(0, 8)
            if fdp.ConsumeIntInRange(0, fdp.remaining_bytes()) == n:
                seeds.append(d); done = True; break
        if done: break
    if done: break
d = "tests/fuzz/corpus/fuzz_python"
for s in seeds:
    open(os.path.join(d, hashlib.sha1(s).hexdigest()), "wb").write(s)
print([(target_of(s).__name__, len(s)) for s in seeds])
