import gc
import weakref

import pytest

import _ov
import _ov_testing as T

# Contexts filled by the test extension are objects of its own copy of the
# module, with its own classes and exceptions.
O = T.make_ov_module()

MAX_BIAS = "orvo_model::max-bias"
CHECK_SPECS = "orvo_model::check-specs"
MIN_VALUES = "orvo_model::min-value-for-constraint"
SPECS = "orvo_model::specs"
CHECK_INFEASIBLE = "orvo_model::check-infeasibile-constraints"


def missing(key):
    return f"transformation error: missing analysis pass '{key}'"


def require_fails(ctx, key):
    errors = O if isinstance(ctx, O.PyPassContext) else _ov
    with pytest.raises(errors.PyTransformError) as info:
        ctx.require_analysis(key)
    assert str(info.value) == missing(key)
    assert not hasattr(info.value, "record")


def test_classes():
    PyPassContext, PyMaxBias, PyMinConstraintValues = _ov.PyPassContext, _ov.PyMaxBias, _ov.PyMinConstraintValues
    assert PyPassContext.__module__ == "builtins"
    assert PyPassContext.__text_signature__ == "()"
    assert PyPassContext.require_analysis.__text_signature__ == "($self, key)"
    assert PyPassContext.require_analysis.__doc__ == (
        "Resolve an analysis result by key and convert it to a Python object.\n\n"
        "Built-in analyses have dedicated wrapper types so Python code sees a\n"
        "stable API. For adapter-based analyses, the method falls back to the\n"
        "erased result objects stored under their dynamic keys.")

    class Context(PyPassContext):
        pass

    require_fails(Context(), MAX_BIAS)
    with pytest.raises(TypeError):
        PyPassContext(1)
    for cls in (PyMaxBias, PyMinConstraintValues):
        assert cls.__doc__ is None
        with pytest.raises(TypeError, match="cannot create"):
            cls()
        with pytest.raises(TypeError, match="not an acceptable base type"):
            type("Sub", (cls,), {})


@pytest.mark.parametrize("key", [MAX_BIAS, CHECK_SPECS, MIN_VALUES, SPECS, CHECK_INFEASIBLE, "", "mine"])
def test_empty_context_has_no_result(key):
    ctx = _ov.PyPassContext()
    require_fails(ctx, key)
    require_fails(ctx, key)  # the context stays usable


def test_key_must_be_a_str():
    ctx = _ov.PyPassContext()
    with pytest.raises(TypeError) as info:
        ctx.require_analysis(b"orvo_model::max-bias")
    assert info.value.__notes__ == ["while processing 'key'"]
    require_fails(ctx, MAX_BIAS)
    with pytest.raises(TypeError):
        ctx.require_analysis()
    assert T.analysis_context([(MAX_BIAS, "max-bias", 1.0)]).require_analysis(key=MAX_BIAS).val == 1.0


def test_builtin_results_are_new_objects_each_call():
    ctx = T.analysis_context([(MAX_BIAS, "max-bias", -2.5), (CHECK_SPECS, "check-passed", None)])
    first, second = ctx.require_analysis(MAX_BIAS), ctx.require_analysis(MAX_BIAS)
    assert type(first) is O.PyMaxBias and first is not second
    assert first.val == second.val == -2.5
    with pytest.raises(AttributeError):
        first.val = 1.0
    assert ctx.require_analysis(CHECK_SPECS) is None


# Built-in keys answer only from a result of their own type; every other key
# only from a result stored by a pass written in Python.
@pytest.mark.parametrize("key, kind", [
    (MAX_BIAS, "check-passed"),
    (CHECK_SPECS, "max-bias"),
    (MAX_BIAS, "analysis"),
    (SPECS, "analysis"),
    (SPECS, "meta"),
    (MIN_VALUES, "meta"),
    (CHECK_INFEASIBLE, "check-passed"),
    ("mine", "max-bias"),
])
def test_result_of_another_type_is_missing(key, kind):
    value = 1.0 if kind == "max-bias" else ["stored"]
    require_fails(T.analysis_context([(key, kind, value)]), key)


@pytest.mark.parametrize("kind", ["analysis", "meta"])
@pytest.mark.parametrize("key", ["mine", "", "orvo_model::max-bias2"])
def test_python_results_are_the_stored_object(kind, key):
    stored = ["a", "list"]
    ctx = T.analysis_context([(key, kind, stored)])
    assert ctx.require_analysis(key) is stored
    assert ctx.require_analysis(key) is stored
    assert T.context_snapshot(ctx).require_analysis(key) is stored
    assert T.analysis_context([(key, kind, None)]).require_analysis(key) is None


def test_python_results_are_released_with_the_last_context():
    class Result:
        pass

    stored = Result()
    ref = weakref.ref(stored)
    ctx = T.analysis_context([("mine", "analysis", stored)])
    snapshot = T.context_snapshot(ctx)
    del stored, ctx
    gc.collect()
    assert ref() is not None
    del snapshot
    assert ref() is None


def test_min_constraint_values():
    env = O.PyEnvironment()
    x = O.PyVariable("x", O.PyVtype.Integer, env=env, lower=0, upper=10)
    y = O.PyVariable("y", O.PyVtype.Integer, env=env, lower=1, upper=10)
    z = O.PyVariable("z", O.PyVtype.Real, env=env, lower=-1.5)
    constraints = O.PyConstraintCollection()
    constraints.add_constraints([x + y <= 3, 2 * x - 3 * y >= -40, z - y == 0, -1 * z <= 4], ["a", "b", "c", "d"])
    ctx = T.analysis_context([(MIN_VALUES, "min-values", constraints)])
    result = ctx.require_analysis(MIN_VALUES)
    assert type(result) is O.PyMinConstraintValues
    assert result.vals == {"a": 1.0, "b": -30.0, "c": -11.5, "d": O.PyUnbounded}
    assert result.vals["d"] is O.PyUnbounded
    assert result.vals is not result.vals
    assert ctx.require_analysis(MIN_VALUES) is not result
    result.vals["a"] = 7.0
    assert ctx.require_analysis(MIN_VALUES).vals["a"] == 1.0

    empty = T.analysis_context([(MIN_VALUES, "min-values", O.PyConstraintCollection())])
    assert empty.require_analysis(MIN_VALUES).vals == {}


def test_context_argument_is_an_instance_only():
    ctx = O.PyPassContext()
    assert T.context_snapshot(ctx) is not ctx

    class Holder:
        _ctx = ctx

    for wrong in (None, Holder(), 1):
        with pytest.raises(TypeError, match="is not an instance of 'PyPassContext'"):
            T.context_snapshot(wrong)
