import pytest

from _ov import PyEnvironment, PyExpression, PySolution, PyVariable, PyVariableNotExistingError, PyVtype

from expression_blobs import expression
from support import Holder

R, B = PyVtype.Real, PyVtype.Binary


@pytest.fixture
def xyz(env):
    return tuple(PyVariable(n, R, env=env) for n in "xyz")


@pytest.fixture
def poly(env, xyz):
    x, y, z = xyz
    # 2x + 3y + xy - z^2 + 2xyz + 1
    return expression(env, {(x,): 2.0, (y,): 3.0, (x, y): 1.0, (z, z): -1.0, (x, y, z): 2.0, (): 1.0})


@pytest.mark.parametrize("sample, value", [
    ({"x": 0, "y": 1, "z": 0}, 4.0),
    ({"x": 1.0, "y": 1.0, "z": 2.0}, 7.0),
    ({"x": 1, "y": 0, "z": 1, "unrelated": 9.0}, 2.0 - 1 + 1),
])
def test_dictionary_by_names(poly, sample, value):
    assert poly.evaluate_sample(sample) == value


def test_dictionary_by_variables(env, poly, xyz):
    x, y, z = xyz
    assert poly.evaluate_sample({x: 1.0, Holder(_v=y): 1.0, "z": 0.0}) == 7.0
    # A variable of another environment stands for its name.
    stranger = PyVariable("x", R, env=PyEnvironment())
    assert poly.evaluate_sample(sample={stranger: 1.0, "y": 0.0, "z": 0.0}) == 3.0


@pytest.mark.parametrize("first, second, x_value", [
    ("var", "name", 2.0),
    ("name", "var", 1.0),
])
def test_a_later_name_wins(env, xyz, first, second, x_value):
    x = xyz[0]
    keys = {"var": x, "name": "x"}
    values = {"var": 1.0, "name": 2.0}
    sample = {keys[first]: values[first], keys[second]: values[second]}
    assert expression(env, {(x,): 1.0}).evaluate_sample(sample) == x_value


def test_zero_terms_need_no_value(env, xyz):
    x, y, _ = xyz
    e = expression(env, {(x,): 0.0, (x, y): -0.0, (): 2.5})
    assert e.evaluate_sample({}) == 2.5


def test_missing_value(poly):
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: x$"):
        poly.evaluate_sample({"y": 1.0, "z": 1.0})


@pytest.mark.parametrize("sample, dict_line", [
    (5, "TypeError: 'int' object is not an instance of 'dict'"),
    ({1: 1.0}, "TypeError: keys have to be 'str' or 'Variable'"),
    ({"x": "one"}, "TypeError: must be real number, not str"),
])
def test_sample_errors(poly, sample, dict_line):
    with pytest.raises(TypeError) as info:
        poly.evaluate_sample(sample)
    type_name = type(sample).__name__
    assert str(info.value) == (
        "failed to extract enum SampleIn ('Sample | Dict')\n"
        "- variant Sample (Sample): TypeError: failed to extract field SampleIn::Sample.0, caused by "
        f"TypeError: '{type_name}' object is not an instance of 'PySampleView'\n"
        "- variant Dict (Dict): TypeError: failed to extract field SampleIn::Dict.0, caused by " + dict_line)
    assert info.value.__notes__ == ["while processing 'sample'"]


def test_huge_int_value(poly):
    with pytest.raises(TypeError) as info:
        poly.evaluate_sample({"x": 10 ** 400})
    assert "OverflowError: int too large to convert to float" in str(info.value)


@pytest.mark.parametrize("edit", [
    lambda d: d.update(w=0.0),
    lambda d: d.pop("y"),
    lambda d: d.update({f"k{i}": 0.0 for i in range(100)}),
], ids=["grows", "shrinks", "rehashes"])
def test_dictionary_changed_while_read(poly, capfd, edit):
    class Editing:
        def __init__(self, d):
            self.d = d

        def __float__(self):
            edit(self.d)
            return 1.0

    def sample():
        d = {"y": 1.0}
        d["x"] = Editing(d)
        d["z"] = 0.0
        return d

    with pytest.raises(RuntimeError) as info:
        PySolution.from_dict(sample(), poly.environment, None, None, None, None, None, None)
    assert type(info.value) is RuntimeError and str(info.value) == "dictionary changed during iteration"
    # A sample argument names every form's failure, as for any other value.
    with pytest.raises(TypeError) as info:
        poly.evaluate_sample(sample())
    assert str(info.value).endswith("caused by RuntimeError: dictionary changed during iteration")
    assert "panicked" not in capfd.readouterr().err


def test_values_are_held_while_converted(poly):
    # The converter drops the dict's last reference to the value it is converting.
    class Dropping:
        def __init__(self, d):
            self.d = d

        def __float__(self):
            self.d["x"] = 1.0
            return 1.0

    sample = {"y": 1.0, "z": 0.0}
    sample["x"] = Dropping(sample)
    assert poly.evaluate_sample(sample) == 2.0 + 3.0 + 1.0 + 1.0


def test_inverted_binary(env):
    b = PyVariable("b", B, env=env)
    e = 2.0 * ~b + b
    assert e.evaluate_sample({"b": 1.0}) == 1.0
    assert e.evaluate_sample({"b": 0.0}) == 2.0
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: b$"):
        (1.0 * ~b).evaluate_sample({(~b).name: 0.0})


def test_signature():
    assert PyExpression.evaluate_sample.__text_signature__ == "($self, sample)"
