"""The set-up script brings every tool it calls: a bare Debian with git, make
and python3 has the rest only through its list of Debian packages or its venv."""

import pathlib
import re
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "dev.sh"

# Every command the script runs, and where it comes from on a bare machine:
# "base" is on every Debian (its essential and required packages), "given" is
# what the README asks for beforehand, anything else is a Debian package the
# script must install.
PROVIDERS = {
    "apt-get": "base", "basename": "base", "cat": "base", "dirname": "base", "dpkg-query": "base",
    "env": "base", "grep": "base", "head": "base", "id": "base", "mkdir": "base", "nproc": "base",
    "rm": "base", "tail": "base", "tee": "base",
    "python3": "given", "/usr/bin/clang++": "clang",
}
# Tools the script hands to CMake and pip by name, and their packages.
HANDED = {"/usr/bin/g++": "build-essential", "/usr/bin/clang++": "clang", "ccache": "ccache"}
# What the script's builds need beyond the commands it calls itself.
BUILD_NEEDS = {"pkg-config", "libzstd-dev", "libgtest-dev", "libicu-dev", "libtsl-ordered-map-dev", "python3-venv",
               "python3-dev", "libclang-rt-14-dev"}
# Called by path from the venv, never looked up on PATH.
FROM_VENV = {"cmake", "ctest", "ninja"}

KEYWORDS = {"if", "then", "else", "elif", "fi", "for", "in", "do", "done", "while", "until", "case", "esac",
            "function", "local", "return", "shift", "set", "export", "echo", "printf", "cd", "wait", "mapfile",
            "command", "continue", "break", "exit", "true", "false", "[", "[[", "]]", "]", "{", "}", "!", "((",
            "read", "trap", "source", "."}


def bash_list(name):
    text = SCRIPT.read_text()
    block = re.search(rf"^{name}=\((.*?)\)$", text, re.S | re.M).group(1)
    return subprocess.run(["bash", "-c", f"a=({block}); printf '%s\\n' \"${{a[@]}}\""], capture_output=True,
                          text=True, check=True).stdout.split()


def commands_called():
    """The words in command position, less builtins, the script's functions,
    variables and the venv's own programs (a heuristic for this script's plain
    style: no eval, no aliases)."""
    text = re.sub(r"\\\n", " ", SCRIPT.read_text())
    functions = set(re.findall(r"^(\w+)\(\)", text, re.M))
    text = re.sub(r"^\w+=\([^)]*\)", "", text, flags=re.M)     # array assignments
    text = re.sub(r"\$?\(\([^)]*\)\)", "", text)               # arithmetic
    found = set()
    for line in text.splitlines():
        line = re.sub(r"'[^']*'", "''", line)
        line = re.sub(r'"([^"]*)"', lambda m: m.group(0) if "$(" in m.group(1) else '""', line)
        line = re.sub(r"(^|\s)#.*", "", line)
        line = re.sub(r"^\s*[\w|*-]+\)\s", "", line)              # case labels
        for piece in re.split(r";|&&|\|\||\||\$\(|(?:^|\s)\(|\bthen\b|\bdo\b|\belse\b", line):
            words = piece.split()
            while words and (re.match(r"^\w+\+?=", words[0]) or words[0] in ("!", "if", "while", "until", "{", "$sudo")):
                words.pop(0)
            if not words:
                continue
            word = re.match(r'"?([^\s")}(]*)', words[0]).group(1)
            if not word or word.startswith(("$", "-", ".venv/")) or word in KEYWORDS or word in functions:
                continue
            found.add(word)
    return found


def test_every_command_has_a_provider():
    found = commands_called()
    assert found - set(PROVIDERS) == set(), "a command the script calls has no provider in this test's table"
    assert found & FROM_VENV == set(), "cmake, ctest and ninja are called from the venv, by path"


def test_every_provider_is_installed_by_the_script():
    packages = set(bash_list("DEB_PACKAGES"))
    needed = {p for p in PROVIDERS.values() if p not in ("base", "given")} | set(HANDED.values()) | BUILD_NEEDS
    assert needed - packages == set()
    assert all(tool in SCRIPT.read_text() for tool in HANDED)
    python = {re.split(r"[<>=]", p)[0] for p in bash_list("PY_PACKAGES")}
    assert {"cmake", "ninja"} <= python  # ctest comes with cmake
    for tool in FROM_VENV:
        assert f"$VENV_BIN/{tool}" in SCRIPT.read_text()
