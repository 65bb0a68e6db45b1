"""The README stays true: every Python block of its tour runs as it stands, every
repository path it names exists in the checkout, and every `make` target it names
is a target of the Makefile."""
import re
from pathlib import Path

import pytest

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
