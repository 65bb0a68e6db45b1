"""PyLpTranslator: LP text in and out, and the file forms both text translators share."""

import math
import os
import pathlib
import stat
import subprocess
import sys
import textwrap

import pytest

from _ov import (PyComparator, PyCompressionError, PyEnvironment, PyLpTranslator, PyModel, PyMpsTranslator,
                 PySense, PyTranslationError, PyUnbounded, PyVariableNotExistingError, PyVtype)
from model_forms import canonical, terms
from support import Holder, run_fresh, run_with_memory_cap

INF = math.inf
Min, Max = PySense.Min, PySense.Max
Translators = [PyLpTranslator, PyMpsTranslator]

# One small model in the text of each translator.
SMALL = {
    PyLpTranslator: "Minimize\n obj: 2 x\nSubject To\n c1: 1 x <= 3\nEnd",
    PyMpsTranslator: "NAME small\nROWS\n N OBJ\n L c1\nCOLUMNS\n x OBJ 2 c1 1\nRHS\n R c1 3\nENDATA",
}


def read_lp(text):
    return PyLpTranslator.to_ov(text)


def objective_of(text):
    return terms(read_lp("Minimize\n" + text + "\nEnd").objective)


def small_model(name="small"):
    m = PyModel(name, Min, PyEnvironment())
    x = m.add_variable("x")
    m.set_objective(2 * x)
    m.add_constraint(x <= 3, "c1")
    return m


# ---- the classes ----

@pytest.mark.parametrize("cls, to_doc, from_doc", [
    (PyLpTranslator,
     "Translate an LP string or LP file into a OrvoModel model.\n\nString inputs are interpreted as paths first "
     "when they resolve to an\nexisting file. This keeps the Python API compact but means callers should\npass "
     "explicit file-like objects when a model string could also name a path.",
     "Serialize a OrvoModel model back to LP text or write it to a file."),
    (PyMpsTranslator, "Translate an MPS string or file into a OrvoModel model.",
     "Serialize a OrvoModel model back to MPS text or write it to a file."),
])
def test_classes_are_namespaces_of_two_static_methods(cls, to_doc, from_doc):
    assert cls.to_ov.__text_signature__ == "(file)" and cls.to_ov.__doc__ == to_doc
    assert cls.from_ov.__text_signature__ == "(model, filepath=None)" and cls.from_ov.__doc__ == from_doc
    assert not cls.__doc__
    assert sorted(n for n in vars(cls) if not n.startswith("__")) == ["from_ov", "to_ov"]
    with pytest.raises(TypeError, match="cannot create"):
        cls()
    assert cls.to_ov(file=SMALL[cls]).equal_contents(cls.to_ov(SMALL[cls]))


# ---- reading: text, files and their failures ----

@pytest.mark.parametrize("cls", Translators)
def test_a_str_naming_a_file_reads_the_file(cls, tmp_path):
    path = tmp_path / "model.txt"
    path.write_text(SMALL[cls])
    expected = canonical(cls.to_ov(SMALL[cls]))
    assert canonical(cls.to_ov(str(path))) == expected
    assert canonical(cls.to_ov(path)) == expected
    # Two reads are two models, each with a map of its own.
    a, b = cls.to_ov(path), cls.to_ov(path)
    a.add_variable("extra")
    assert b.num_variables == 1 and a._metadata.to_dict() == {} and b._metadata.to_dict() == {}


@pytest.mark.parametrize("cls, text", [
    (PyLpTranslator, "Max\n x\nEnd\n"),
    (PyMpsTranslator, "ROWS\n N o\n"),
])
def test_a_file_shorter_than_any_heap_string_reads_as_its_text(cls, text, tmp_path):
    # A text of a few bytes is held inside the string object itself, which
    # moves when the read result is handed on.
    path = tmp_path / "tiny.txt"
    path.write_text(text)
    expected = canonical(cls.to_ov(text))
    assert canonical(cls.to_ov(path)) == expected and canonical(cls.to_ov(str(path))) == expected


@pytest.mark.parametrize("cls", Translators)
def test_a_str_naming_nothing_is_text(cls, tmp_path):
    path = tmp_path / "model.txt"
    path.write_text(SMALL[cls])
    missing = str(tmp_path / "missing.txt")
    with pytest.raises(PyCompressionError, match=r"^compression failed: No such file or directory"):
        cls.to_ov(pathlib.Path(missing))
    # A NUL never cuts a text short to the name of a file; a misspelt name is
    # refused as text, never read as an empty model.
    for text in (missing, str(path) + "\0", "examples/prodution.lp", "hello world"):
        with pytest.raises(PyTranslationError) as err:
            cls.to_ov(text)
        assert str(err.value) == "translation error: Unexpected content before first section: " + text


def test_only_blank_and_comment_lines_give_the_empty_lp_model():
    for text in ("", "\n \n", "\\ a comment\n\n\\ Problem name: p\n"):
        m = read_lp(text)
        assert (m.num_variables, m.num_constraints, str(m.objective)) == (0, 0, "0")
    assert read_lp("\\ Problem name: p").name == "p"


@pytest.mark.parametrize("cls", Translators)
def test_a_str_names_a_file_only_when_it_names_a_regular_file(cls, tmp_path):
    # A device or a FIFO was opened and read: /dev/zero until memory ran out,
    # a FIFO blocking every thread. The child process bounds both.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    (tmp_path / "dir").mkdir()
    (tmp_path / "link").symlink_to(tmp_path / "dir")
    script = textwrap.dedent(f"""
        import _ov
        for name in ("/dev/zero", {str(fifo)!r}, {str(tmp_path / "dir")!r}, {str(tmp_path / "link")!r}):
            try:
                _ov.{cls.__name__}.to_ov(name)
            except _ov.PyTranslationError as err:
                print(err)
    """)
    out = run_with_memory_cap(script, 1 << 31, timeout=60).stdout
    assert out.splitlines() == ["translation error: Unexpected content before first section: " + name
                                for name in ("/dev/zero", str(fifo), str(tmp_path / "dir"), str(tmp_path / "link"))]
    # An explicit path is still a file, and a directory cannot be read as one.
    with pytest.raises(PyCompressionError, match=r"^compression failed: Is a directory"):
        cls.to_ov(tmp_path / "dir")


@pytest.mark.parametrize("cls", Translators)
def test_a_str_is_read_only_when_what_is_opened_is_a_regular_file(cls, tmp_path):
    # Another thread puts a FIFO or a link to /dev/zero where a regular file
    # was, while the reader may be between looking at the name and opening
    # it: what is read must be what was checked, so each call gives the model
    # or takes the str as text, and none waits for a writer or reads without
    # end. A hang ends as the child interpreter's timeout.
    script = textwrap.dedent(f"""
        import os, sys, threading, _ov
        sys.setswitchinterval(1e-6)
        os.chdir({str(tmp_path)!r})
        cls, text = _ov.{cls.__name__}, {SMALL[cls]!r}
        stop = threading.Event()

        def swap():
            while not stop.is_set():
                for make in (lambda n: open(n, "w").write(text), os.mkfifo,
                             lambda n: os.symlink("/dev/zero", n)):
                    make("p.tmp")
                    os.replace("p.tmp", "p")

        thread = threading.Thread(target=swap)
        thread.start()
        seen = set()
        for _ in range(20000):
            try:
                seen.add(cls.to_ov("p").num_variables)
            except _ov.PyTranslationError as err:
                seen.add(str(err))
        stop.set()
        thread.join()
        print(sorted(map(str, seen)))
    """)
    done = run_with_memory_cap(script, 1 << 31, timeout=60)
    assert done.returncode == 0, done.stderr
    assert set(eval(done.stdout)) <= {"1", "translation error: Unexpected content before first section: p"}


@pytest.mark.parametrize("cls", Translators)
@pytest.mark.parametrize("content, message", [
    (b"\xff\xfe", "compression failed: stream did not contain valid UTF-8"),
    (b"ok\xc3", "compression failed: stream did not contain valid UTF-8"),
])
def test_read_failures_are_compression_errors(cls, content, message, tmp_path):
    path = tmp_path / "bad"
    path.write_bytes(content)
    for source in (str(path), path):
        with pytest.raises(PyCompressionError) as err:
            cls.to_ov(source)
        assert str(err.value) == message


@pytest.mark.parametrize("cls", Translators)
def test_a_leading_byte_order_mark_is_dropped(cls, tmp_path):
    path = tmp_path / "bom.txt"
    path.write_bytes(b"\xef\xbb\xbf" + SMALL[cls].encode())
    expected = canonical(cls.to_ov(SMALL[cls]))
    assert canonical(cls.to_ov(path)) == expected
    assert canonical(cls.to_ov("\ufeff" + SMALL[cls])) == expected


@pytest.mark.parametrize("cls", Translators)
def test_file_argument_errors(cls):
    kind = f"{cls.__name__}ToOvInput"
    with pytest.raises(TypeError) as err:
        cls.to_ov(b"Minimize\nEnd")
    assert str(err.value) == (
        f"failed to extract enum {kind} ('Str | Buf')\n"
        f"- variant Str (Str): TypeError: failed to extract field {kind}::Str.0, caused by TypeError: "
        "'bytes' object is not an instance of 'str'\n"
        f"- variant Buf (Buf): TypeError: failed to extract field {kind}::Buf.0, caused by TypeError: "
        "'bytes' object is not an instance of 'str'")
    assert err.value.__notes__ == ["while processing 'file'"]
    with pytest.raises(TypeError, match=r"expected str, bytes or os.PathLike object, not int"):
        cls.to_ov(3)
    with pytest.raises(TypeError) as err:
        cls.to_ov(BytesPath())
    assert str(err.value).endswith("Buf.0, caused by TypeError: 'bytes' object is not an instance of 'str'")


@pytest.mark.parametrize("cls", Translators)
def test_an_endless_file_is_read_until_memory_runs_out(cls):
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the sanitizer's operator new aborts where the allocation would fail")
    script = textwrap.dedent(f"""
        import pathlib, _ov
        try:
            _ov.{cls.__name__}.to_ov(pathlib.Path("/dev/zero"))
        except MemoryError:
            print("MemoryError")
    """)
    done = run_with_memory_cap(script, 1 << 29)
    assert (done.returncode, done.stdout) == (0, "MemoryError\n"), done.stderr


class BytesPath:
    def __fspath__(self):
        return b"model.txt"


# ---- writing ----

@pytest.mark.parametrize("cls", Translators)
def test_from_ov_returns_or_writes_the_text(cls, tmp_path):
    m = small_model()
    text = cls.from_ov(m)
    assert cls.from_ov(m, None) == text and cls.from_ov(model=Holder(_m=m)) == text
    path = tmp_path / "out.txt"
    path.write_text("an older and much longer content " * 100)
    assert cls.from_ov(m, path) is None
    assert path.read_bytes() == text.encode()
    assert cls.from_ov(m, str(tmp_path / "new.txt")) is None
    assert (tmp_path / "new.txt").read_text() == text
    assert canonical(cls.to_ov(path)) == canonical(m)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["new.txt", "out.txt"]


@pytest.mark.parametrize("cls, spin_message", [
    (PyLpTranslator, "translation error: LP files cannot contain variables of type SPIN"),
    (PyMpsTranslator, "translation error: MPS files cannot contain variables of type Spin"),
])
def test_a_refused_model_touches_no_file(cls, spin_message, tmp_path):
    m = small_model()
    m.add_variable("s", PyVtype.Spin)
    path = tmp_path / "out.txt"
    path.write_text("old")
    with pytest.raises(PyTranslationError) as err:
        cls.from_ov(m, path)
    assert str(err.value) == spin_message
    assert path.read_text() == "old"
    with pytest.raises(PyTranslationError, match=r"^translation error: No such file or directory"):
        cls.from_ov(small_model(), tmp_path / "no" / "out.txt")


@pytest.mark.parametrize("cls, message", [
    (PyLpTranslator, "cannot create an LP file from a model with an objective coefficient too large to be written "
                     "doubled"),
    (PyMpsTranslator, "MPS files cannot contain coefficients too large to be written doubled in row OBJ"),
])
@pytest.mark.parametrize("sign", [1, -1])
def test_coefficients_written_doubled_read_back_up_to_half_the_largest_float(cls, message, sign):
    # The LP objective holds its products doubled inside "[ ... ] / 2", QUADOBJ its squares.
    half = sign * sys.float_info.max / 2
    m = PyModel("m", Min, PyEnvironment())
    x, y = m.add_variable("x", PyVtype.Integer, 0, 3), m.add_variable("y", PyVtype.Integer, 0, 3)
    m.set_objective(half * x * x + half * x * y + y)
    assert canonical(cls.to_ov(cls.from_ov(m))) == canonical(m)
    m.set_objective(math.nextafter(half, sign * INF) * x * x + y)
    with pytest.raises(PyTranslationError) as err:
        cls.from_ov(m)
    assert str(err.value) == "translation error: " + message


@pytest.mark.parametrize("cls", Translators)
def test_from_ov_argument_errors(cls):
    with pytest.raises(TypeError) as err:
        cls.from_ov(PyEnvironment())
    assert str(err.value) == "Expected (Py)Model" and err.value.__notes__ == ["while processing 'model'"]
    for bad in (b"out.lp", 3):
        with pytest.raises(TypeError) as err:
            cls.from_ov(small_model(), bad)
        assert err.value.__notes__ == ["while processing 'filepath'"]


def test_the_file_keeps_its_modes_and_links(tmp_path):
    text = PyLpTranslator.from_ov(small_model())
    target = tmp_path / "target.lp"
    target.write_text("old")
    target.chmod(0o640)
    link = tmp_path / "link.lp"
    link.symlink_to(target.name)
    PyLpTranslator.from_ov(small_model(), link)
    assert link.is_symlink() and target.read_text() == text
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    # Devices are written where they stand.
    PyLpTranslator.from_ov(small_model(), os.devnull)
    assert pathlib.Path(os.devnull).is_char_device()
    # A NUL in a path is refused, not cut short.
    with pytest.raises(PyTranslationError, match="NUL"):
        PyLpTranslator.from_ov(small_model(), str(target) + "\0x")
    assert target.read_text() == text


def test_a_failed_write_keeps_the_old_file(tmp_path):
    # The file-size limit makes the write fail after its first bytes.
    target = tmp_path / "big.lp"
    target.write_text("old content")
    script = textwrap.dedent(f"""
        import resource, signal, sys
        sys.path[:0] = {sys.path!r}
        from _ov import PyEnvironment, PyLpTranslator, PyModel, PySense, PyTranslationError, PyVtype
        m = PyModel("big", PySense.Min, PyEnvironment())
        m.add_variables("x", (5000,), PyVtype.Real)
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        try:
            PyLpTranslator.from_ov(m, {str(target)!r})
        except PyTranslationError as err:
            print(err)
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout
    assert out.startswith("translation error: File too large")
    assert target.read_text() == "old content"
    assert [p.name for p in tmp_path.iterdir()] == ["big.lp"]


# ---- a FIFO whose other end another thread opens ----

@pytest.mark.parametrize("cls", Translators)
@pytest.mark.parametrize("ours, theirs", [
    ("cls.from_ov(cls.to_ov(text), fifo)", "got.append(fifo.read_text())"),
    ("got.append(cls.from_ov(cls.to_ov(fifo)))", "fifo.write_text(text)"),
], ids=["write", "read"])
def test_a_fifo_is_written_and_read_while_another_thread_opens_its_other_end(cls, ours, theirs, tmp_path):
    # Opening a FIFO waits for its other end, so the thread that opens that end
    # (after a pause here, so that the open does wait) must be able to run
    # meanwhile. A hang ends as the child interpreter's timeout.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    script = textwrap.dedent(f"""
        import pathlib, threading, time, _ov
        cls, fifo = _ov.{cls.__name__}, pathlib.Path({str(fifo)!r})
        text = cls.from_ov(cls.to_ov({SMALL[cls]!r}))
        got = []

        def other_end():
            time.sleep(0.2)
            {theirs}

        thread = threading.Thread(target=other_end, daemon=True)
        thread.start()
        {ours}
        thread.join()
        print(got == [text])
    """)
    done = run_fresh(script, timeout=30)
    assert (done.returncode, done.stdout) == (0, "True\n"), done.stderr
