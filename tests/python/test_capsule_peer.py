"""Exchanges with `_ov_peer`, a test-only native module built on the same
core that meets `_ov` only through capsules."""
import gc
import weakref

import pytest

import _ov_peer
from _ov import PyComparator, PyConstraint, PyEnvironment, PyModel, PySense, PyVariable, PyVtype


class Value:
    pass


def new_model():
    env = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=env)
    return PyModel("shared", PySense.Max, env)


@pytest.fixture
def model():
    return new_model()


def test_peer_reads_through_handles(model):
    assert _ov_peer.num_variables(model.environment._to_capsule()) == 1
    assert _ov_peer.model_name(model._to_capsule()) == "shared"
    var_env = _ov_peer.variable_environment(model.environment.variables()[0]._to_capsule())
    assert PyEnvironment._from_capsule(var_env) == model.environment


def test_sharing_both_ways(model):
    _ov_peer.add_constraint(model._to_capsule(), "from_peer")
    assert len(model.constraints) == 1

    back = PyModel._from_capsule(_ov_peer.hand_back_model(model._to_capsule()))
    back.add_constraint(PyConstraint(model.environment.variables()[0], 1, PyComparator.Le, name="from_python"))
    assert len(model.constraints) == 2
    model._metadata["k"] = [1]
    assert back._metadata["k"] is model._metadata["k"]

    env = PyEnvironment._from_capsule(_ov_peer.hand_back_environment(model.environment._to_capsule()))
    PyVariable("y", PyVtype.Real, env=env)
    assert _ov_peer.num_variables(model.environment._to_capsule()) == 2


def test_peer_capsule_outlives_every_python_holder():
    model = new_model()  # no fixture: the test drops the last reference
    value = Value()
    watch = weakref.ref(value)
    model._metadata["v"] = value
    handed = _ov_peer.hand_back_model(model._to_capsule())
    del model, value
    gc.collect()
    assert watch() is not None
    again = PyModel._from_capsule(handed)
    assert again.name == "shared" and again._metadata["v"] is watch()
    del again
    assert watch() is not None
    del handed
    assert watch() is None


def test_values_kept_by_the_peer():
    model = new_model()  # no fixture: the test drops the last reference
    value = Value()
    watch = weakref.ref(value)
    model._metadata["v"] = value
    _ov_peer.keep_model(model._to_capsule())
    del model, value
    gc.collect()
    assert watch() is not None
    _ov_peer.drop_kept()
    assert watch() is None


def test_release_on_a_thread_without_the_interpreter_lock_waits():
    model = new_model()  # no fixture: the test drops the last reference
    value = Value()
    watch = weakref.ref(value)
    model._metadata["v"] = value
    _ov_peer.keep_model(model._to_capsule())
    del model, value
    gc.collect()
    _ov_peer.drop_kept_in_thread()
    assert watch() is not None  # queued: the worker must not touch Python objects
    PyEnvironment()  # the module's next call releases it
    assert watch() is None
