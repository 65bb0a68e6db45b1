"""The README stays true: every Python block of its tour runs as it stands, every
repository path it names exists in the checkout, every `make` target it names
is a target of the Makefile, the error texts it quotes are the ones the
module raises, and what it says the module does in the cases of STATEMENTS
holds."""
import math
import re
from pathlib import Path

import numpy as np
import pytest

from support import chain_bottom, raised_on_a_thread, run_fresh

ROOT = Path(__file__).resolve().parents[2]
README = ROOT / "README.md"
TEXT = README.read_text(encoding="utf-8") if README.exists() else ""
BLOCKS = re.findall(r"^```python\n(.*?)^```$", TEXT, re.S | re.M)
needs_readme = pytest.mark.skipif(not TEXT, reason="no README beside the tests")

# Places that exist only after a set-up or a build: the README names them, no
# checkout holds them.
GENERATED = ("build", ".cache", ".venv", ".venv-3.12", ".venv-3.13", "bench/.venv", "dist")
FILE_SUFFIXES = (".py", ".hpp", ".cpp", ".h", ".lp", ".mps", ".md", ".toml", ".txt", ".sh", ".map", ".json")
PATH_CHARACTERS = re.compile(r"[A-Za-z0-9_.<>/-]+")
FENCE = re.compile(r"^```(\w*)\n(.*?)^```$", re.S | re.M)
SHELL_FENCES = {"", "sh", "bash", "shell", "console"}


@needs_readme
@pytest.mark.parametrize("number", range(len(BLOCKS)))
def test_readme_block_runs(number, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    exec(compile(BLOCKS[number], f"README block {number}", "exec"), {"__name__": "readme_block"})


def prose_blocks(text):
    """The text outside fenced blocks, cut into paragraphs: a blank line, a heading
    or a bullet at the margin starts a new one (indented bullets stay in theirs)."""
    block = []
    for line in FENCE.sub("\n", text).splitlines():
        if not line.strip() or line.startswith(("#", "- ", "* ")):
            if block:
                yield " ".join(block)
            block = []
        if line.strip():
            block.append(line.strip())
    if block:
        yield " ".join(block)


def code_spans(block):
    return re.findall(r"`([^`]+)`", block)


def looks_like_path(span):
    """A backquoted token is a path when it is one word of path characters, not an
    option, a home or an absolute path, and holds a "/" or ends in a file suffix.
    A bare word is no path without a suffix (`passes`, `cpp` name benchmarks)."""
    return (PATH_CHARACTERS.fullmatch(span) is not None and not span.startswith(("-", "~", "/"))
            and ("/" in span or span.endswith(FILE_SUFFIXES)))


def is_generated(path):
    path = path.rstrip("/")
    return any(path == place or path.startswith(place + "/") for place in GENERATED)


def missing_paths(text, root):
    """The paths (looks_like_path) the text names that the checkout at `root`
    lacks, in order, by the rule test_readme_paths_exist states."""
    missing = []
    for block in prose_blocks(text):
        bases = [root, root / "src"]
        for span in code_spans(block):
            if not looks_like_path(span) or is_generated(span):
                continue
            path = re.split(r"<[^>]*>", span)[0]
            if not path:
                continue
            found = next((base / path for base in bases if (base / path).exists()
                          and (not path.endswith("/") or (base / path).is_dir())), None)
            if found is None:
                missing.append(span)
            else:
                bases.append(found if found.is_dir() else found.parent)
    return missing


def make_targets(text):
    """The targets of every `make` command in backquotes or in a shell block: the
    words after `make` that are neither options nor variable assignments."""
    commands = [span for block in prose_blocks(text) for span in code_spans(block)]
    for kind, body in FENCE.findall(text):
        if kind in SHELL_FENCES:
            commands += [line.split(" #")[0] for line in body.splitlines()]
    targets = []
    for command in commands:
        for part in re.split(r"&&|\|\||[;|]", command):
            words = part.split()
            if words[:1] == ["make"]:
                targets += [w for w in words[1:] if "=" not in w and not w.startswith("-")]
    return targets


def makefile_targets(makefile_text):
    return {name for line in makefile_text.splitlines()
            if (rule := re.match(r"([A-Za-z0-9_.\- ]+):(?!=)", line))
            for name in rule.group(1).split() if not name.startswith(".")}


@needs_readme
def test_readme_paths_exist():
    """Every backquoted path of the README's prose exists. A path is looked up
    from the repository root; from `src/`, since the sources name each other so
    (`core/model.hpp`); and from every folder an earlier path of the same
    paragraph or bullet named (so under the Layout's `src/` bullet `fault/` is
    `src/fault/` and `bind/` after `python/` is `src/python/bind/`, and
    `measuring.py` stands beside `.../scaling.py`). Only the part before a
    placeholder is checked (`more/<name>/` needs `more/`); a path ending in "/"
    must be a folder; build outputs and environments (GENERATED) are skipped."""
    missing = missing_paths(TEXT, ROOT)
    assert not missing, "README names paths the checkout lacks:\n  " + "\n  ".join(missing)


@needs_readme
def test_readme_make_targets_exist():
    known = makefile_targets((ROOT / "Makefile").read_text(encoding="utf-8"))
    unknown = [t for t in dict.fromkeys(make_targets(TEXT)) if t not in known]
    assert not unknown, f"README names make targets the Makefile lacks ({sorted(known)}): {unknown}"


@pytest.fixture
def tree(tmp_path):
    for folder in ("src/core", "src/python/bind", "bench/more/scaling", "tests"):
        (tmp_path / folder).mkdir(parents=True)
    for file in ("src/core/model.hpp", "bench/more/scaling/scaling.py", "bench/more/scaling/measuring.py"):
        (tmp_path / file).touch()
    return tmp_path


@pytest.mark.parametrize("text, missing", [
    ("- `src/` sources:\n  - `core/` and `python/`: `bind/`, `errors/`", ["errors/"]),
    ("- `bench/` runs\n  `bench/more/scaling/scaling.py`, `measuring.py` beside it,\n"
     "  `more/<name>/`, `more/x/<name>/`", ["more/x/<name>/"]),
    ("`model.hpp`, `tests/` and `docs/guide.md`, `core/model.hpp`, `src/core/model.hpp/`",
     ["model.hpp", "docs/guide.md", "src/core/model.hpp/"]),
    ("`build/test`, `.venv-3.12`, `bench/.venv`, `~/.cache/x`, `[n/N]`, `e.get_linear(x[i])`, `rm -rf a/b`,"
     " `cpp`, `--only TEXT`\n```sh\nls missing/path.py\n```", []),
    ("- `bind/` alone\n\n`python/bind/` after a paragraph: `bind/`", ["bind/", "bind/"]),
])
def test_missing_paths_rule(tree, text, missing):
    assert missing_paths(text, tree) == missing


def test_make_targets_rule():
    text = ("`make demo`, `make bench QUICK=1`, `make -j4 check`, `cd x && make fuzz`, a word make\n"
            "```sh\nmake test    # comment make nothing\n```\n```python\nmake = 1\n```")
    assert make_targets(text) == ["demo", "bench", "check", "fuzz", "test"]
    assert makefile_targets(".PHONY: a b\na b: c\nV := 1\nbench-w1:\n\tmake x\n") == {"a", "b", "bench-w1"}


def _model(ov, objective):
    """A model over integers a and b in [0, 3] and a binary x whose objective is
    objective(ov, m, a, b, x), which may add variables of its own to m."""
    m = ov.PyModel("m", ov.PySense.Min, None)
    a, b = (m.add_variable(name, ov.PyVtype.Integer, upper=3) for name in "ab")
    x = m.add_variable("x", ov.PyVtype.Binary)
    m.objective = objective(ov, m, a, b, x)
    return m


def _unused_spin(ov, m, a, b, x):
    m.add_variable("s", ov.PyVtype.Spin)
    return 2 * x


def _unused_twin(ov, m, a, b, x):
    ~x  # making the twin puts it in the environment
    return 2 * x


def _infinite_lower_bound(ov, m, a, b, x):
    return 1.0 * m.add_variable("r", ov.PyVtype.Real, math.inf, ov.PyUnbounded)


def _writes(translator, objective):
    return lambda ov: getattr(ov, translator).from_ov(_model(ov, objective))


def _reads(translator, text):
    return lambda ov: getattr(ov, translator).to_ov(text)


def _nested(ov, depth):
    plan = ov.PyPipeline("p0", [ov.PyChangeSensePass(ov.PySense.Min)])
    for level in range(1, depth):
        plan = ov.PyPipeline(f"p{level}", [plan])
    return plan


def _fractional_slack(ov):
    m = _model(ov, lambda ov, m, a, b, x: 2 * a + 3 * x)
    a, x = m.get_variable("a"), m.get_variable("x")
    m.add_constraint(a + 2 * x <= 2.5, "budget")
    return ov.PyPassManager([ov.PyToUnconstrainedBinaryPipeline(5.0)]).run(m)


def _foreign_objective(ov):
    m = ov.PyModel("m", ov.PySense.Min, None)
    m.add_variable("x", ov.PyVtype.Binary)
    m.objective = 3 * ov.PyVariable("z", ov.PyVtype.Binary, env=ov.PyEnvironment())
    return ov.PySolution.from_random(1, 1, None, m, None, None)


def _bqm(indices):
    def call(ov):
        no_pairs = np.array([], dtype=np.uint64)
        return ov.PyBqmTranslator.to_ov(["x", "y"], ov.PyVtype.Binary, 0.0, np.array([1.0]), indices,
                                        np.array([]), no_pairs, no_pairs, None)
    return call


def _reduced_twin_output(ov):
    """The predefined pipeline's output of a model over a twin ~x, with the twin written as 1 - x."""
    m = ov.PyModel("tw", ov.PySense.Min, None)
    x, y = m.add_variable("x", ov.PyVtype.Binary), m.add_variable("y", ov.PyVtype.Binary)
    m.objective = ~x * y + 2 * ~x - y
    return ov.PyPassManager([ov.PyToUnconstrainedBinaryPipeline(5.0), ov.PyReduceInvertedBinaryPass()]).run(m)


def _slack_named(ov, name, plan=lambda ov: [ov.PyToUnconstrainedBinaryPipeline(5.0)]):
    m = _model(ov, lambda ov, m, a, b, x: a + x)
    m.add_constraint(m.get_variable("a") + m.get_variable("x") <= 1, name)
    return ov.PyPassManager(plan(ov)).run(m)


def _on_a_thread(stack_kib, call):
    """`call(ov)` on a thread with a stack of `stack_kib` KiB; what it raises there is raised here."""
    def run(ov):
        error = raised_on_a_thread(stack_kib * 1024, lambda: call(ov))
        if error is not None:
            raise error
    return run


def _python_pass_on_the_smallest_stack(step):
    """`step(tp, out, drawn)` on a thread of 32 KiB: `out` is what a pass written in Python made of a small
    model, `drawn` a solution of its output."""
    def call(ov):
        import transform_passes as tp  # a pass and an artifact whose classes are found again by name

        out = tp.ov.PyPassManager([tp.ScaleObjective()]).run(tp.small_model())
        drawn = tp.ov.PySolution.from_random(2, 1, None, out.model, None, None)
        return _on_a_thread(32, lambda ov: step(tp, out, drawn))(ov)
    return call


LP_GENERAL = "Minimize\n obj: g\nSubject To\n c: g >= 0\nBounds\n 0 <= g <= 2.5\nGenerals\n g\nEnd\n"
MPS_INTEGER = ("NAME m\nROWS\n N OBJ\nCOLUMNS\n MARKER MARKER INTORG\n g OBJ 1\n MARKER MARKER INTEND\n"
               "BOUNDS\n UP BND1 g 2.5\nENDATA\n")
TRANSLATION = "PyTranslationError"
STACK_REFUSAL = "transformation error: too little stack left on this thread to "

# (a text the README quotes, the class it names for it, what raises it)
QUOTED_ERRORS = [
    ("translation error: LP files cannot contain variables of type SPIN", TRANSLATION,
     _writes("PyLpTranslator", _unused_spin)),
    ("translation error: MPS files cannot contain variables of type Spin", TRANSLATION,
     _writes("PyMpsTranslator", _unused_spin)),
    ("of type InvertedBinary", TRANSLATION, _writes("PyMpsTranslator", _unused_twin)),
    ("translation error: cannot create an LP file from a model with inverted binary variables", TRANSLATION,
     _writes("PyLpTranslator", lambda ov, m, a, b, x: 3 * ~x)),
    ("translation error: cannot create an LP file from a model with a lower bound of inf or an upper bound of -inf: "
     "variable r", TRANSLATION, _writes("PyLpTranslator", _infinite_lower_bound)),
    ("translation error: MPS files cannot contain a lower bound of inf or an upper bound of -inf: variable r",
     TRANSLATION, _writes("PyMpsTranslator", _infinite_lower_bound)),
    ("translation error: cannot create an LP file from a model with an objective coefficient too large to be "
     "written doubled", TRANSLATION, _writes("PyLpTranslator", lambda ov, m, a, b, x: 9e307 * a * b)),
    ("translation error: MPS files cannot contain coefficients too large to be written doubled in row OBJ",
     TRANSLATION, _writes("PyMpsTranslator", lambda ov, m, a, b, x: 9e307 * a * a)),
    ("constraint name invalid: constraint names cannot start with one of 'inf, nan', is inflow_n1",
     "PyIllegalConstraintNameError",
     _reads("PyLpTranslator", "Minimize\n obj: x\nSubject To\n inflow_n1: x >= 1\nEnd\n")),
    ("Invalid bound for variable 'g'. Is 2.5, expected integer", TRANSLATION, _reads("PyLpTranslator", LP_GENERAL)),
    ("Invalid bound for integer variable 'g'. Is 2.5, expected integer", TRANSLATION,
     _reads("PyMpsTranslator", MPS_INTEGER)),
    ("transformation error: invalid bounds: Invalid upper bound for integer variable.", "PyTransformError",
     _fractional_slack),
    ("transformation error: pipelines and if-else passes nest deeper than 99 levels", "PyTransformError",
     lambda ov: _nested(ov, 100)),
    ("error in evaluation: variable 'z' is not contained in sample", "PyEvaluationError", _foreign_objective),
    ("translation error: MPS files cannot contain variables of type InvertedBinary", TRANSLATION,
     lambda ov: ov.PyMpsTranslator.from_ov(_reduced_twin_output(ov).model)),
    ("transformation error: variable name 'slack_not-both-up' invalid: must only contain alphanumeric characters "
     "or one of:", "PyTransformError", lambda ov: _slack_named(ov, "not-both-up")),
    ("transformation error: variable name 'slack_not-both-up' invalid: must only contain alphanumeric characters "
     "or one of:", "PyTransformError",
     lambda ov: _slack_named(ov, "not-both-up",
                             lambda ov: [ov.PyMinValueForConstraintAnalysis(), ov.PyLeToEqConstraintsPass()])),
    ("translation error: too little stack left on this thread to read parentheses nested deeper", TRANSLATION,
     _on_a_thread(32, _reads("PyLpTranslator", "Minimize\n obj: " + "(" * 150 + "x" + ")" * 150 + "\nEnd\n"))),
    # On the smallest thread stack, which refusal comes first depends on the build's reserves.
    (STACK_REFUSAL, "PyTransformError",
     _python_pass_on_the_smallest_stack(lambda tp, out, drawn: tp.ov.PyPassManager([tp.ScaleObjective()]).run(
         tp.small_model()))),
    (STACK_REFUSAL, "PyTransformError",
     _python_pass_on_the_smallest_stack(lambda tp, out, drawn: out.record.backward(drawn))),
    (STACK_REFUSAL, "PyTransformError",
     _on_a_thread(32, lambda ov: ov.PyPassManager([ov.PyIfElsePass(lambda m, c: True, [], [], None)]).run(
         _model(ov, lambda ov, m, a, b, x: x)))),
    ("'list' object is not an instance of 'ndarray'", "TypeError", _bqm([0])),
    ("expected an array of dtype uint64 with 1 dimension, got dtype int64 with 1 dimension", "TypeError",
     _bqm(np.array([0]))),
]


@needs_readme
@pytest.mark.parametrize("quote, error, call", QUOTED_ERRORS, ids=[quote for quote, _, _ in QUOTED_ERRORS])
def test_readme_quotes_the_errors_raised(quote, error, call):
    """Each error text the README quotes (and the class it names with it) is what
    the module raises in the case it describes."""
    ov = pytest.importorskip("_ov")
    assert quote in " ".join(TEXT.split()) and error in TEXT, "the README no longer quotes it so"
    with pytest.raises(Exception) as raised:
        call(ov)
    assert type(raised.value).__name__ == error
    assert quote in str(raised.value)


def _bqm_road(ov):
    """A model with spins and a variable z that no expression uses, through the pipeline and BQM arrays: the
    variables of a solution of the arrays' model mapped back, and of one of the output's own."""
    m = ov.PyModel("spins", ov.PySense.Min, None)
    s, t = m.add_variable("s", ov.PyVtype.Spin), m.add_variable("t", ov.PyVtype.Spin)
    m.add_variable("z", ov.PyVtype.Binary)
    m.objective = s * t + 0.5 * s
    m.add_constraint(s + t <= 0, "at_most_one_up")
    out = ov.PyPassManager([ov.PyToUnconstrainedBinaryPipeline(5.0)]).run(m)
    road = _through_bqm_arrays(ov, out.model)
    return [out.record.backward(ov.PySolution.from_random(4, 1, None, model, None, None)).variable_names
            for model in (road, out.model)]


def _through_bqm_arrays(ov, model):
    offset, linear, quadratic, rows, cols, vtype, names = ov.PyBqmTranslator.from_ov(model)
    u64 = lambda values: np.array(values, dtype=np.uint64)  # noqa: E731
    return ov.PyBqmTranslator.to_ov(names, vtype, offset, np.array(linear), u64(range(len(linear))),
                                    np.array(quadratic), u64(rows), u64(cols), model.name)


def _twin_output_writes(ov):
    """The classes of the LP text of the output with its twin reduced, and of the MPS text of its BQM arrays."""
    out = _reduced_twin_output(ov).model
    return [type(ov.PyLpTranslator.from_ov(out)).__name__,
            type(ov.PyMpsTranslator.from_ov(_through_bqm_arrays(ov, out))).__name__]


def _a_name_that_builds_its_manager(stack_kib, recursion_limit):
    """How a pass whose name() builds a manager of it fails, on a thread of that stack under that recursion
    limit: the class of the error, the class of the bottom of its cause chain and that one's text."""
    def call(ov):
        class Again(ov.PyTransformationPass):
            def name(self):
                ov.PyPassManager([Again()])

        error = raised_on_a_thread(stack_kib * 1024, lambda: ov.PyPassManager([Again()]), recursion_limit)
        bottom = chain_bottom(error)
        return [type(error).__name__, type(bottom).__name__, str(bottom)]
    return call


def _nested_groups_refused(ov):
    """Whether an objective in 10 parentheses is refused on a thread of 32 KiB, and one in 45 on 64 KiB. In a
    child interpreter: a thread may be handed the larger stack that an earlier one of this process left."""
    script = """
import _ov as ov
from support import raised_on_a_thread
for stack_kib, depth in ((32, 10), (64, 45)):
    text = "Minimize\\n obj: " + "(" * depth + "x" + ")" * depth + "\\nEnd\\n"
    error = raised_on_a_thread(stack_kib * 1024, lambda: ov.PyLpTranslator.to_ov(text))
    print(error is not None and "too little stack left on this thread to read parentheses" in str(error))
"""
    done = run_fresh(script)
    return [line == "True" for line in done.stdout.split()] if done.returncode == 0 else done.stderr


def _records_compared(ov):
    """Whether a record read twice, and a record and its decoded copy, are equal; and whether their encodings are."""
    out = ov.PyPassManager([ov.PyToUnconstrainedBinaryPipeline(5.0)]).run(_model(ov, lambda ov, m, a, b, x: a + x))
    record = out.record
    copy = ov.PyTransformationRecord.decode(record.encode())
    return [out.record == out.record, record == copy, record.encode() == copy.encode()]


def _cycles_freed(ov):
    """Whether the collector frees a cycle through a pass in a pipeline a manager holds once, in one it holds
    twice, and in an if-else pass in both branches of another."""
    import gc
    import weakref

    class Held(ov.PyAnalysisPass):
        def name(self):
            return "a"

        def requires(self):
            return []

        def provides(self):
            return "a"

    plans = [
        lambda step: ov.PyPassManager([ov.PyPipeline("p", [step])]),
        lambda step: (lambda p: ov.PyPassManager([p, p]))(ov.PyPipeline("p", [step])),
        lambda step: (lambda inner: ov.PyIfElsePass(lambda m, c: True, [inner], [inner], "outer"))(
            ov.PyIfElsePass(lambda m, c: True, [step], [], "inner")),
    ]
    freed = []
    for plan in plans:
        step = Held()
        step.back = plan(step)
        alive = weakref.ref(step)
        del step
        gc.collect()
        freed.append(alive() is None)
    return freed


def _text_begins(call, prefix):
    """`call` with the text it gives last replaced by whether that begins with `prefix`."""
    return lambda ov: (lambda got: got[:-1] + [got[-1].startswith(prefix)])(call(ov))


# (what the README says, what shows it, what that gives)
STATEMENTS = [
    ("a binary's square is the binary itself, a linear term, and writes",
     lambda ov: [type(getattr(ov, t).from_ov(_model(ov, lambda ov, m, a, b, x: 9e307 * x * x))).__name__
                 for t in ("PyLpTranslator", "PyMpsTranslator")],
     ["str", "str"]),
    ("except that a variable the output's objective does not use (one that no expression of the model used) is not "
     "in the arrays, and so is missing from what their solutions map back to; the output's own samples keep it",
     _bqm_road, [["s", "t"], ["s", "t", "z"]]),
    ("which lifts LP's refusal of it only", _twin_output_writes, ["str", "str"]),
    # A fresh thread starts at depth 0: a hundred levels or two fit on the default stack under any build.
    ("with the interpreter's RecursionError at the bottom of its `__cause__` chain",
     _text_begins(_a_name_that_builds_its_manager(0, 200), "maximum recursion depth exceeded"),
     ["PyOrvoModelError", "RecursionError", True]),
    ("or the stack refusal where the stack runs low before the recursion limit is met",
     _a_name_that_builds_its_manager(256, 10**5),
     ["PyOrvoModelError", "PyTransformError", STACK_REFUSAL + "call a pass's Python code"]),
    ("10 levels are refused on a 32 KiB thread and 45 on a 64 KiB one", _nested_groups_refused, [True, True]),
    ("a record never equals its decoded copy; compare their `encode()` instead", _records_compared,
     [False, False, True]),
    ("Nor does it look inside a value that one plan holds in two places, such as a pipeline put into a manager "
     "twice (`PyPassManager([p, p])`) or an if-else pass in both branches of another: a cycle through a pass in "
     "such a value is never freed", _cycles_freed, [True, False, False]),
]


@needs_readme
@pytest.mark.parametrize("statement, show, expected", STATEMENTS, ids=[s for s, _, _ in STATEMENTS])
def test_readme_statements_hold(statement, show, expected):
    ov = pytest.importorskip("_ov")
    assert statement in " ".join(TEXT.split()), "the README no longer says so"
    assert show(ov) == expected
