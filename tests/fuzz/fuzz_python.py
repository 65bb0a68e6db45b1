"""Python-level fuzz harness: the module's decoders and text readers, and what
a user does next with what they give (print, encode, evaluate, write LP, MPS,
QUBO and BQM, transform, restore artifacts, map solutions back).

Every Python exception is an answer the module may give; a crash, a sanitizer
report, an internal panic or a boundary fault is a finding. Run by the fuzz
step with the module built by clang on the path:
    python fuzz_python.py [libFuzzer flags] CORPUS...
"""
import sys

import atheris
import numpy as np

import _ov as ov

MAX_SAMPLES = 4


def attempt(fn, *args):
    """fn(*args), or None when it raises an ordinary Python exception."""
    try:
        return fn(*args)
    except ov.PyInternalPanicError:
        raise
    except Exception:  # noqa: BLE001 - any Python exception is an answer
        return None


def follow_solution(sol, model=None):
    attempt(str, sol)
    attempt(repr, sol)
    blob = attempt(sol.encode)
    if blob is not None:
        attempt(ov.PySolution.decode, blob)
    for sample in attempt(lambda: list(sol.samples)[:MAX_SAMPLES]) or []:
        attempt(str, sample)
        attempt(lambda: sample.to_dict())
        if model is not None:
            attempt(model.evaluate_sample, sample)
            attempt(model.objective.evaluate_sample, sample)
    if model is not None:
        attempt(model.evaluate, sol)
        attempt(model.objective.evaluate, sol)


def follow_record(record, sol):
    attempt(str, record)
    blob = attempt(record.encode)
    if blob is not None:
        attempt(ov.PyTransformationRecord.decode, blob)
    for entry in attempt(lambda: list(record.entries)) or []:
        attempt(str, entry)
        artifact = attempt(lambda: entry.artifact)
        if artifact is not None:
            attempt(artifact.restore)
    if sol is not None:
        back = attempt(record.backward, sol)
        if back is not None:
            follow_solution(back)


def follow_model(model, fdp):
    attempt(str, model)
    attempt(repr, model)
    blob = attempt(model.encode)
    if blob is not None:
        attempt(ov.PyModel.decode, blob)
    for translator in (ov.PyLpTranslator, ov.PyMpsTranslator, ov.PyQuboTranslator, ov.PyBqmTranslator):
        attempt(translator.from_ov, model)
    sol = attempt(ov.PySolution.from_random, fdp.ConsumeIntInRange(1, MAX_SAMPLES), fdp.ConsumeInt(4),
                  None, model, None, None)
    if sol is not None:
        follow_solution(sol, model)
    penalty = fdp.ConsumeFloat()
    for pipeline in (attempt(ov.PyToBinaryMinimizationPipeline), attempt(ov.PyToUnconstrainedBinaryPipeline, penalty)):
        if pipeline is None:
            continue
        out = attempt(ov.PyPassManager([pipeline]).run, model)
        if out is None:
            continue
        attempt(str, out.model)
        target = attempt(ov.PySolution.from_random, MAX_SAMPLES, fdp.ConsumeInt(4), None, out.model, None, None)
        follow_record(out.record, target)


def rest(fdp):
    return fdp.ConsumeBytes(fdp.remaining_bytes())


def split(fdp):
    """Two byte strings, for a decoder that needs a second input."""
    first = fdp.ConsumeBytes(fdp.ConsumeIntInRange(0, fdp.remaining_bytes()))
    return first, rest(fdp)


def model_blob(fdp):
    model = ov.PyModel.decode(rest(fdp))
    follow_model(model, fdp)


def expression_blob(fdp):
    env_blob, blob = split(fdp)
    env = attempt(ov.PyEnvironment.decode, env_blob) or ov.PyEnvironment()
    attempt(str, env)
    attempt(env.encode)
    expr = ov.PyExpression.decode(blob, env)
    attempt(str, expr)
    attempt(expr.encode)
    model = ov.PyModel("fuzz", ov.PySense.Min, env)
    model.objective = expr
    follow_model(model, fdp)


def constraints_blob(fdp):
    env = ov.PyEnvironment()
    constraints = ov.PyConstraintCollection.decode(rest(fdp), env)
    attempt(str, constraints)
    attempt(constraints.encode)
    model = ov.PyModel("fuzz", ov.PySense.Min, env)
    for constraint in list(constraints)[:16]:
        attempt(model.add_constraint, constraint)
    follow_model(model, fdp)


def solution_blob(fdp):
    follow_solution(ov.PySolution.decode(rest(fdp)))


def record_blob(fdp):
    record_part, solution_part = split(fdp)
    record = ov.PyTransformationRecord.decode(record_part)
    follow_record(record, attempt(ov.PySolution.decode, solution_part))


def text(fdp):
    return fdp.ConsumeUnicodeNoSurrogates(fdp.remaining_bytes())


def lp_text(fdp):
    follow_model(ov.PyLpTranslator.to_ov(text(fdp)), fdp)


def mps_text(fdp):
    follow_model(ov.PyMpsTranslator.to_ov(text(fdp)), fdp)


VTYPES = [None, ov.PyVtype.Binary, ov.PyVtype.Spin, ov.PyVtype.Integer]


def floats(fdp, n):
    return np.array([fdp.ConsumeRegularFloat() if fdp.ConsumeBool() else fdp.ConsumeFloat() for _ in range(n)],
                    dtype=np.float64)


def qubo_arrays(fdp):
    n = fdp.ConsumeIntInRange(0, 6)
    matrix = floats(fdp, n * n).reshape(n, n)
    vtype = VTYPES[fdp.ConsumeIntInRange(0, len(VTYPES) - 1)]
    names = [fdp.ConsumeUnicodeNoSurrogates(3) for _ in range(n)] if fdp.ConsumeBool() else None
    model = ov.PyQuboTranslator.to_ov(matrix, fdp.ConsumeFloat(), names, None, vtype)
    follow_model(model, fdp)


def bqm_arrays(fdp):
    n = fdp.ConsumeIntInRange(0, 6)
    names = [fdp.ConsumeUnicodeNoSurrogates(3) for _ in range(n)]
    vtype = VTYPES[fdp.ConsumeIntInRange(1, len(VTYPES) - 1)]
    linear_count, quad_count = fdp.ConsumeIntInRange(0, 8), fdp.ConsumeIntInRange(0, 8)
    linears = floats(fdp, linear_count)
    linear_indices = np.array(fdp.ConsumeIntListInRange(linear_count, 0, n + 1), dtype=np.uint64)
    quads = floats(fdp, quad_count)
    rows = np.array(fdp.ConsumeIntListInRange(quad_count, 0, n + 1), dtype=np.uint64)
    cols = np.array(fdp.ConsumeIntListInRange(quad_count, 0, n + 1), dtype=np.uint64)
    model = ov.PyBqmTranslator.to_ov(names, vtype, fdp.ConsumeFloat(), linears, linear_indices, quads, rows, cols,
                                     None)
    follow_model(model, fdp)


TARGETS = [model_blob, expression_blob, constraints_blob, solution_blob, record_blob, lp_text, mps_text,
           qubo_arrays, bqm_arrays]


def test_one_input(data):
    fdp = atheris.FuzzedDataProvider(data)
    target = TARGETS[fdp.ConsumeIntInRange(0, len(TARGETS) - 1)]
    attempt(target, fdp)


def main():
    # The harness's own branches guide the fuzzer (the module's native code
    # carries the sanitizers, not coverage).
    for name, value in list(globals().items()):
        if callable(value) and getattr(value, "__module__", None) == __name__:
            globals()[name] = atheris.instrument_func(value)
    TARGETS[:] = [globals()[t.__name__] for t in TARGETS]
    atheris.Setup(sys.argv, globals()["test_one_input"])
    atheris.Fuzz()


if __name__ == "__main__":
    main()
