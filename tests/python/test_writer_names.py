"""Decoded environments keep variable names that adding a variable refuses; the LP and MPS writers refuse them
too, since their readers would read the text back as another model or not at all."""

import pytest

from _ov import PyEnvironment, PyLpTranslator, PyModel, PyMpsTranslator, PySense, PyTranslationError, PyVtype

# Each name replaces a placeholder of the same length in an encoded environment.
NAMES = {"aQb": "a b", "aRb": "a\nb", "aSb": "a:b", "aTb": "   ", "aUb": "1ab", "aVb": "\u00e9b"}


def decoded_model(placeholder, used, name=None):
    """x Integer and the decoded name, a Real variable, used by the objective and the constraint or not."""
    name = NAMES[placeholder] if name is None else name
    m = PyModel("m", PySense.Min, None)
    m.add_variable("x", PyVtype.Integer, 0, 3)
    m.add_variable(placeholder, PyVtype.Real, 0, 2)
    blob = m.environment.encode(compress=False).replace(placeholder.encode(), name.encode())
    env = PyEnvironment.decode(blob)
    x, bad = env.get_variable("x"), env.get_variable(name)
    out = PyModel("m", PySense.Min, env)
    out.objective = x + bad if used else 1 * x
    out.add_constraint((x + 2 * bad if used else 1 * x) <= 2, "c")
    return out


@pytest.mark.parametrize("placeholder", NAMES)
@pytest.mark.parametrize("translator, text, unused_written", [
    (PyLpTranslator, "cannot create an LP file from a model with the variable name ", True),   # in Bounds
    (PyMpsTranslator, "MPS files cannot contain the variable name ", False),
])
def test_writers_refuse_names_their_reader_cannot_read(placeholder, translator, text, unused_written):
    quoted = '"' + NAMES[placeholder].replace("\n", "\\n") + '"'
    for used in (True, False):
        m = decoded_model(placeholder, used)
        if not used and not unused_written:
            assert translator.from_ov(m) == translator.from_ov(decoded_model(placeholder, used, "xyz"))
            continue
        with pytest.raises(PyTranslationError) as err:
            translator.from_ov(m)
        assert str(err.value) == "translation error: " + text + quoted
