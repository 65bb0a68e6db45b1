"""Dense QUBO matrices to models and back."""

import numpy as np
import pytest

from _ov import (PyModel, PyQubo, PyQuboTranslator, PySense, PyUnsupportedOperationError, PyVariableExistsError,
                 PyVariableNamesError, PyVariableNotExistingError, PyVtype)
from qubo_models import drop_first_variable_elsewhere
from support import Holder

B, S, I = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer
to_ov, from_ov = PyQuboTranslator.to_ov, PyQuboTranslator.from_ov


def qubo(matrix, offset=None, names=None, name=None, vtype=None):
    return to_ov(matrix, offset, names, name, vtype)


def test_classes():
    assert PyQuboTranslator.to_ov.__text_signature__ == "(qubo, offset, variable_names, name, vtype)"
    assert PyQuboTranslator.to_ov.__doc__ == "Translate a dense QUBO matrix into a OrvoModel model."
    assert PyQuboTranslator.from_ov.__doc__ == "Extract a dense QUBO representation from a compatible OrvoModel model."
    assert PyQubo.matrix.__doc__ == "Return the QUBO matrix as a dense NumPy array."
    assert PyQubo.vtype.__doc__ == "Return the shared variable type for the QUBO."
    for cls in (PyQuboTranslator, PyQubo):
        assert not cls.__doc__
        with pytest.raises(TypeError):
            cls()
    q = from_ov(qubo(np.eye(1)))
    for attr in ("matrix", "variable_names", "name", "offset", "vtype"):
        with pytest.raises(AttributeError):
            setattr(q, attr, None)
    assert [a for a in dir(q) if not a.startswith("_")] == ["matrix", "name", "offset", "variable_names", "vtype"]


@pytest.mark.parametrize("matrix, kwargs, objective, variables", [
    ([[1, 2], [4, 3]], {}, "6 x_0 x_1 + x_0 + 3 x_1", [("x_0", B), ("x_1", B)]),
    ([[0, 5], [-5, 0]], {}, "0", [("x_0", B), ("x_1", B)]),
    (np.array([[2]], dtype=np.int64), {}, "2 x_0", [("x_0", B)]),
    (np.zeros((0, 0)), {"offset": 1.5}, "1.5", []),
    ([[1, 2], [4, 3]], {"names": ["a", "b"], "vtype": S, "offset": 2}, "6 a b + a + 3 b + 2", [("a", S), ("b", S)]),
    ([[2.0, 1.0], [1.0, -1.0]], {"vtype": I}, "2 x_0 x_1 + 2 x_0 - x_1", [("x_0", I), ("x_1", I)]),
    ([[np.nan, 0], [0, 0]], {}, "NaN x_0", [("x_0", B), ("x_1", B)]),
])
def test_to_ov(matrix, kwargs, objective, variables):
    m = qubo(matrix if isinstance(matrix, np.ndarray) else np.array(matrix, dtype=float), **kwargs)
    assert str(m.objective) == objective
    assert [(v.name, v.vtype) for v in m.environment.variables()] == variables
    assert (m.name, m.sense, m.num_constraints, len(m._metadata)) == ("unnamed", PySense.Min, 0, 0)


def test_to_ov_takes_names_and_the_new_environment():
    m = qubo(np.eye(2), -0.0, ("p", "q"), "named", None)
    assert (m.name, str(m.objective), [v.name for v in m.variables()]) == ("named", "p + q", ["p", "q"])
    assert m.objective.get_offset() == 0.0 and np.copysign(1, m.objective.get_offset()) == 1
    assert qubo(np.eye(1)).environment != qubo(np.eye(1)).environment


def test_layouts_and_dtypes_build_one_model():
    q = np.arange(16, dtype=np.float64).reshape(4, 4) - 7
    reference = qubo(q)
    for same in (np.asfortranarray(q), q.astype(np.int64), np.asfortranarray(q.astype(np.int64)),
                 q.T.copy().T, q.view(np.matrix), q.astype(np.dtype("=f8"))):
        assert qubo(same).equal_contents(reference)
    big = qubo(np.array([[2**53 + 1]], dtype=np.int64))
    assert big.objective.get_linear(big.variables()[0]) == float(2**53)


@pytest.mark.parametrize("upper, lower", [
    (2**53 + 1, -2**53),  # rounded apart, 2^53 - 2^53 would drop the pair
    (2**53 + 1, 1),  # 2^53 + 2 is a float; 2^53 + 1 rounded first gives 2^53 again
    (2**62, 2**62),  # the sum passes the int64 range
    (-2**63, -2**63),
])
def test_int64_pairs_are_summed_exactly_and_rounded_once(upper, lower):
    m = qubo(np.array([[0, upper], [lower, 0]], dtype=np.int64))
    x, y = m.variables() or m.environment.variables()
    assert m.objective.get_quadratic(x, y) == float(upper + lower)


NOT_EITHER = ("failed to extract enum QuboType ('F64 | I64')\n"
              "- variant F64 (F64): TypeError: failed to extract field QuboType::F64.0, caused by TypeError: {}\n"
              "- variant I64 (I64): TypeError: failed to extract field QuboType::I64.0, caused by TypeError: {}")


@pytest.mark.parametrize("args, error, message, note", [
    (([[1.0]], None, None, None, None), TypeError,
     NOT_EITHER.format("'list' object is not an instance of 'ndarray'",
                       "'list' object is not an instance of 'ndarray'"), "qubo"),
    ((np.zeros((2, 2), dtype=np.int32), None, None, None, None), TypeError,
     NOT_EITHER.format("expected an array of dtype float64 with 2 dimensions, got dtype int32 with 2 dimensions",
                       "expected an array of dtype int64 with 2 dimensions, got dtype int32 with 2 dimensions"),
     "qubo"),
    ((np.zeros(4), None, None, None, None), TypeError,
     NOT_EITHER.format("expected an array of dtype float64 with 2 dimensions, got dtype float64 with 1 dimension",
                       "expected an array of dtype int64 with 2 dimensions, got dtype float64 with 1 dimension"),
     "qubo"),
    ((np.zeros((1, 1), dtype=">f8"), None, None, None, None), TypeError,
     NOT_EITHER.format("expected an array of dtype float64 with 2 dimensions, got dtype >f8 with 2 dimensions",
                       "expected an array of dtype int64 with 2 dimensions, got dtype >f8 with 2 dimensions"),
     "qubo"),
    ((np.eye(1), "x", None, None, None), TypeError, "must be real number, not str", "offset"),
    ((np.eye(1), None, "a", None, None), TypeError, "a str cannot be extracted into a list", "variable_names"),
    ((np.eye(1), None, None, 3, None), TypeError, "'int' object is not an instance of 'str'", "name"),
    ((np.eye(1), None, None, None, 3), TypeError, "'int' object is not an instance of 'PyVtype'", "vtype"),
    # the shape comes before the layout and the names
    ((np.zeros((2, 3)), None, ["a"], None, None), ValueError, "QUBO matrix must be square, is 2x3", None),
    ((np.zeros((3, 0)), None, None, None, None), ValueError, "QUBO matrix must be square, is 3x0", None),
    ((np.zeros((0, 3)), None, None, None, None), ValueError, "QUBO matrix must be square, is 0x3", None),
    ((np.zeros((4, 4))[::2, ::2], None, ["a"], None, None), TypeError,
     "The given array is not contiguous or is misaligned.", None),
    ((np.zeros((2, 2)), None, ["a"], None, None), PyVariableNamesError,
     "number of variable names does not match number of variables: is 1, expected 2", None),
    ((np.zeros((2, 2)), None, ["a", "a"], None, None), PyVariableExistsError, "variable exists: a", None),
    ((np.zeros((2, 2)), None, ["a", ""], None, None), PyVariableNamesError, None, None),
])
def test_to_ov_errors(args, error, message, note):
    with pytest.raises(error) as err:
        to_ov(*args)
    if message is not None:
        assert str(err.value) == message
    assert getattr(err.value, "__notes__", None) == (None if note is None else [f"while processing '{note}'"])


def test_misaligned_matrix_is_refused():
    raw = np.zeros(4 * 8 + 1, dtype=np.uint8)
    misaligned = raw[1:].view(np.float64).reshape(2, 2)
    assert not misaligned.flags.aligned
    with pytest.raises(TypeError, match="^The given array is not contiguous or is misaligned.$"):
        qubo(misaligned)
    assert qubo(np.zeros((0, 0))[::-1]).num_variables == 0


def test_matrix_changed_by_a_later_argument_is_read_as_it_stands():
    q = np.eye(2)

    class Grows:
        def __float__(self):
            q.resize((3, 3), refcheck=False)  # may move the buffer
            return 0.0

    class Flattens:
        def __float__(self):
            q.resize((9,), refcheck=False)  # reshaped in place
            return 0.0

    # resize keeps the flat order: rows 1 0 0, 1 0 0, 0 0 0
    assert str(qubo(q, Grows()).objective) == "x_0 x_1 + x_0"
    with pytest.raises(TypeError, match="^expected an array of dtype float64 with 2 dimensions, got dtype float64 "
                                        "with 1 dimension$"):
        qubo(q, Flattens())


@pytest.fixture
def model():
    return PyModel("m", PySense.Min, None)


def test_from_ov(model):
    x, y = model.add_variable("x", B), model.add_variable("y", B)
    model.objective = 3 * x + 2 * x * y + 1
    q = from_ov(model)
    assert q.matrix.tolist() == [[3, 1], [1, 0]]
    assert (q.variable_names, q.name, q.offset, q.vtype) == (["x", "y"], "m", 1.0, B)
    model.add_variable("z", B)
    assert from_ov(Holder(_m=model)).matrix.tolist() == [[3, 1, 0], [1, 0, 0], [0, 0, 0]]
    assert from_ov(model).variable_names == ["x", "y", "z"]
    assert str(model.objective) == "2 x y + 3 x + 1"


def test_matrix_reads_are_fresh_copies(model):
    model.objective = 2 * model.add_variable("x", S)
    q = from_ov(model)
    a, b = q.matrix, q.matrix
    assert a is not b and a.dtype == np.float64 and a.flags.c_contiguous and a.shape == (1, 1)
    a[0, 0] = 7
    assert q.matrix.tolist() == [[2.0]] and q.vtype == S
    assert q.variable_names is not q.variable_names


def test_constant_objective_is_binary(model):
    q = from_ov(model)
    assert (q.matrix.shape, q.variable_names, q.offset, q.vtype) == ((0, 0), [], 0.0, B)
    model.add_variable("s", S)
    model.objective = model.objective + 4
    q = from_ov(model)
    assert (q.matrix.tolist(), q.offset, q.vtype) == ([[0.0]], 4.0, B)


def test_inverted_binary_becomes_one_minus_its_twin(model):
    x, y = model.add_variable("x", B), model.add_variable("y", B)
    model.objective = 2 * x.inv() + y + 3 * x.inv() * y
    q = from_ov(model)
    assert q.variable_names == ["x", "y", "~x"]
    assert q.matrix.tolist() == [[-2, -1.5, 0], [-1.5, 4, 0], [0, 0, 0]] and q.offset == 2.0
    model.objective = model.add_variable("lone", PyVtype.InvertedBinary) + 0
    with pytest.raises(PyUnsupportedOperationError, match="^invalid inversion: lone$"):
        from_ov(model)


def test_from_ov_argument_and_deleted_variables(model):
    with pytest.raises(TypeError) as err:
        from_ov(3)
    assert str(err.value) == "Expected (Py)Model" and err.value.__notes__ == ["while processing 'model'"]
    drop_first_variable_elsewhere(model)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
        from_ov(model)


def test_round_trips():
    rng = np.random.default_rng(5)
    q = rng.normal(size=(6, 6))
    q[1, 2], q[2, 1] = 1.0, -1.0  # a pair that sums to zero
    m = qubo(q, 0.25, [f"v{i}" for i in range(6)], "r", S)
    back = from_ov(m)
    expected = (q + q.T) / 2
    np.fill_diagonal(expected, np.diag(q))
    assert np.array_equal(back.matrix, expected)
    assert (back.offset, back.vtype, back.name) == (0.25, S, "r")
    again = qubo(back.matrix, back.offset, back.variable_names, back.name, back.vtype)
    assert again.equal_contents(m)
    assert np.array_equal(from_ov(again).matrix, back.matrix)
