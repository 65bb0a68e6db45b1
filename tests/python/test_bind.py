"""The binding layer through the test-only extension: argument binding,
borrow flags, fault capture, slot rules, converters and type creation."""

import gc
import sys
import threading
import time
import types
import weakref

import pytest

from support import run_fresh

T = pytest.importorskip("_ov_testing")


@pytest.fixture
def probe():
    return T.Probe(5)


@pytest.fixture(scope="module")
def ov_copy():
    return T.make_ov_module()


# ---- argument binding ----

@pytest.mark.parametrize("call, message", [
    (lambda p: p.one(), "Probe.one() missing 1 required positional argument: 'name'"),
    (lambda p: p.one(1, 2), "Probe.one() takes 1 positional arguments but 2 were given"),
    (lambda p: p.nothing(1), "Probe.nothing() takes 0 positional arguments but 1 was given"),
    (lambda p: p.three(1), "Probe.three() missing 2 required positional arguments: 'b' and 'c'"),
    (lambda p: p.three(), "Probe.three() missing 3 required positional arguments: 'a', 'b', and 'c'"),
    (lambda p: p.bind(1, 2, 3, 4, 5), "Probe.bind() takes from 3 to 4 positional arguments but 5 were given"),
    (lambda p: p.bind(1, 2, 3), "Probe.bind() missing 1 required keyword argument: 'e'"),
    (lambda p: p.one(nme=1), "Probe.one() got an unexpected keyword argument 'nme'"),
    (lambda p: p.one(1, name=2), "Probe.one() got multiple values for argument 'name'"),
    (lambda p: p.bind(1, b=2, a=3, c=4, e=5),
     "Probe.bind() got some positional-only arguments passed as keyword arguments: 'b' and 'a'"),
    (lambda p: p.one(**{"\udcff": 1}), "Probe.one() got an unexpected keyword argument '\\udcff'"),
    (lambda p: T.Probe(1, 2), "Probe.__new__() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda p: T.Probe(valu=1), "Probe.__new__() got an unexpected keyword argument 'valu'"),
    (lambda p: T.Blank(1), "Blank.__new__() takes 0 positional arguments but 1 was given"),
    (lambda p: T.core_error(), "core_error() missing 1 required positional argument: 'number'"),
])
def test_binding_errors(probe, call, message):
    with pytest.raises(TypeError) as info:
        call(probe)
    assert str(info.value) == message


def test_binding_fills_parameters(probe):
    assert probe.bind(1, 2, 3, e=5) == (1, 2, 3, None, 5, None)
    assert probe.bind(1, 2, d=4, c=3, f=6, e=5) == (1, 2, 3, 4, 5, 6)
    assert probe.star(1, 2, 3, x=4) == (1, (2, 3), {"x": 4})
    assert probe.star(a=1) == (1, (), {})
    assert T.Probe().value == 0 and T.Probe(value=8).value == 8
    assert type(T.Blank()) is T.Blank and T.Blank.__text_signature__ == "()"


# A constructor converts its arguments one by one, and a conversion may run
# Python code that empties the dict the keyword arguments came in: the
# arguments not yet converted must stay alive (the freed float read here was
# a crash). In a child interpreter, since the fault is a crash.
@pytest.mark.parametrize("call, text", [
    ("_ov.PyBounds(**{'lower': Emptying(), 'upper': float('2.5')})", "Bounds(lower=0, upper=2.5)"),
    ("_ov.PyVariable('x', _ov.PyVtype.Real, env=_ov.PyEnvironment(),"
     " **{'lower': Emptying(), 'upper': float('2.5')})", "x: Real(lower=0, upper=2.5)"),
])
def test_keyword_arguments_outlive_a_conversion_that_empties_their_dict(call, text):
    script = f"""
import gc
import _ov
class Emptying:
    def __float__(self):
        for holder in gc.get_referrers(self):
            if type(holder) is dict and "upper" in holder:
                holder.clear()
        [float(i) + 1000.0 for i in range(50)]  # takes the freed memory
        return 0.0
print({call})
"""
    done = run_fresh(script, timeout=60)
    assert (done.returncode, done.stdout.strip(), done.stderr) == (0, text, "")


def test_method_signatures():
    assert T.Probe.bind.__text_signature__ == "($self, a, b, /, c, d=None, *, e, f=None)"
    assert T.Probe.bind.__doc__ == "Returns what was bound."
    assert T.Probe.nothing.__text_signature__ == "($self)"
    assert T.Probe.__text_signature__ == "(value=None)"
    assert T.Probe.__doc__ == "An object of the binding layer's tests."


@pytest.mark.parametrize("call, param, message", [
    (lambda p: p.typed(1, 2), "text", "'int' object is not an instance of 'str'"),
    (lambda p: p.typed(None, 2), "text", "'None' is not an instance of 'str'"),
    (lambda p: p.typed("a", "b"), "number", "'str' object cannot be interpreted as an integer"),
])
def test_conversion_error_names_the_parameter(probe, call, param, message):
    with pytest.raises(TypeError) as info:
        call(probe)
    assert str(info.value) == message
    assert info.value.__notes__ == [f"while processing '{param}'"]


# ---- borrow flags ----

def test_borrow_refusals(probe):
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        probe.shared_call(lambda: probe.mutate(1))
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        probe.exclusive_call(lambda: probe.read())
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        probe.exclusive_call(lambda: probe == 1)
    assert probe.shared_call(lambda: probe.shared_call(probe.read)) == 5
    # Every path released its borrow.
    probe.mutate(6)
    assert probe.value == 6


def test_exclusively_borrowed_operand_is_not_implemented(probe):
    with pytest.raises(TypeError, match="unsupported operand"):
        probe.exclusive_call(lambda: probe + 1)


# ---- fault capture ----

@pytest.mark.parametrize("kind, message", [
    ("text", "internal panic: boom"),
    ("std", "internal panic: std failure"),
    ("opaque", "internal panic: unknown C++ failure"),
    ("int", "internal panic: unknown C++ failure"),
    ("value_of_error", "internal panic: called value() on an error result"),
    ("error_of_value", "internal panic: called error() on a success result"),
])
def test_fault_becomes_internal_panic(probe, ov_copy, capfd, kind, message):
    with pytest.raises(ov_copy.PyInternalPanicError) as info:
        probe.fault(kind)
    assert info.value.args == (message,)
    assert "panicked at" in capfd.readouterr().err
    assert probe.read() == 5  # the borrow was released


@pytest.mark.parametrize("kind", ["bad_alloc", "length_error", "bad_array_new_length"])
def test_allocation_failure_is_memory_error(probe, capfd, kind):
    with pytest.raises(MemoryError) as info:
        probe.fault(kind)
    assert info.value.args == ()
    assert probe.read() == 5
    assert capfd.readouterr().err == ""


def test_fault_hook_is_restored(probe):
    T.hook_action("install")
    try:
        for _ in range(2):
            with pytest.raises(Exception, match="internal panic: boom"):
                probe.fault("text")
            assert T.hook_action("installed")
        assert T.probe_hook_calls() == 0  # the call's own hook reported the fault
    finally:
        T.hook_action("reset")


@pytest.mark.parametrize("call, message", [
    (lambda p: p.fault_in_conversion(1), "converter fault"),
    (lambda p: p.fault_in_result(), "result fault"),
])
def test_fault_outside_the_work_is_a_boundary_fault(probe, call, message):
    assert issubclass(T.BoundaryFault, BaseException) and not issubclass(T.BoundaryFault, Exception)
    with pytest.raises(T.BoundaryFault) as info:
        try:
            call(probe)
        except Exception:
            pytest.fail("must not be caught as an Exception")
    assert info.value.args == (message,)
    assert probe.read() == 5


@pytest.mark.parametrize("kind, message", [("text", "boom"), ("std", "std failure")])
def test_plain_frame_faults_are_boundary_faults(kind, message):
    plain = T.PlainProbe()
    with pytest.raises(T.BoundaryFault) as info:
        plain.fault(kind)
    assert info.value.args == (message,)
    assert plain.read() == 5  # the borrow was released
    for kind in ("bad_alloc", "length_error", "bad_array_new_length"):
        with pytest.raises(MemoryError):
            plain.fault(kind)


def test_boundary_fault_through_python_code_keeps_unwinding(probe, ov_copy, capfd):
    # The fault passes a Python frame and comes back into a wrapped call.
    with pytest.raises(ov_copy.PyInternalPanicError, match="^internal panic: converter fault$"):
        probe.shared_call(lambda: probe.fault_in_conversion(1))
    assert "resuming a native fault" in capfd.readouterr().err


# ---- slots ----

def test_binary_operator_rules(probe):
    assert probe + 1 == 6
    assert 2 + probe == 2005  # the reflected form
    with pytest.raises(TypeError, match="unsupported operand"):
        probe + "x"
    with pytest.raises(TypeError):
        "x" + probe


def test_rich_comparison(probe):
    assert probe == 5 and not (probe != 5) and probe != 4
    assert (probe == "x") is False  # NotImplemented both ways: identity
    with pytest.raises(TypeError):
        probe < 1


@pytest.mark.parametrize("value, expected", [(-1, -2), (5, 5), (0, 0)])
def test_hash_minus_one_becomes_minus_two(value, expected):
    assert hash(T.Probe(value)) == expected


def test_items_and_attributes(probe):
    assert probe[3] == 8
    assert T.sequence_item(probe, 2) == 7  # sequence item through the mapping operation
    probe[2] = 4
    assert probe.value == 8
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del probe[0]
    probe.value = 9
    assert probe.read() == 9
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del probe.value
    with pytest.raises(TypeError) as info:
        probe.value = "x"
    assert info.value.__notes__ == ["while processing 'value'"]
    assert repr(probe) == "Probe(9)"


def test_other_slots(probe):
    assert len(probe) == 5 and 5 in probe and 4 not in probe
    assert bool(probe) and not bool(T.Probe(0))
    assert -probe == -5 and probe(3) == 15
    assert list(probe) == [0, 1, 2, 3, 4]
    assert probe ** 2 == 25 and pow(probe, 2) == 25
    with pytest.raises(Exception, match="^the 'modulo' parameter is not supported.$"):
        pow(probe, 2, 3)
    alias = probe
    probe += 2
    assert probe is alias and probe.value == 7
    made = T.Probe.from_pair(2, 3)
    assert type(made) is T.Probe and made.value == 5
    assert T.Probe.from_pair.__text_signature__ == "($cls, a, b)"
    with pytest.raises(TypeError) as info:
        probe("x")
    assert info.value.__notes__ == ["while processing 'factor'"]


def test_equality_and_its_negation():
    a, b = T.Token(1), T.Token(1)
    assert a == b and not (a != b)
    assert a != T.Token(2) and not (a == T.Token(2))
    assert a != 1 and a == a
    with pytest.raises(TypeError):
        a < b


# ---- classes ----

def test_class_flags():
    assert (T.Probe.__module__, T.Probe.__qualname__) == ("builtins", "Probe")
    assert (T.Child.__name__, T.Child.__qualname__) == ("Child", "Probe.Child")
    assert T.Child.__bases__ == (T.Probe,)
    with pytest.raises(TypeError):
        T.Sealed()
    with pytest.raises(TypeError):
        type("Sub", (T.Sealed,), {})
    # No instance dictionary, no weak references, no cycle collection; the
    # type itself stays mutable.
    probe = T.Probe(1)
    assert not hasattr(probe, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(probe)
    assert not gc.is_tracked(probe)
    T.Sealed.extra = 1
    assert T.Sealed.extra == 1


def test_python_subclass_lives_and_dies():
    class Sub(T.Probe):
        pass

    obj = Sub(3)
    obj.extra = [obj]  # a cycle through the instance dictionary
    assert obj.read() == 3 and T.take_probe(obj) == 3
    del obj
    gc.collect()


# The classes stay mutable, so `__new__` can be rebound to object.__new__,
# which allocates an instance without building its payload (a Python
# subclass inherits the rebinding). Every use of such an instance is refused
# with TypeError: its own operations say it is not initialized, and it is no
# argument of any other; freeing it destroys nothing. In a child interpreter,
# since the fault was a crash and a rebinding cannot be undone for the
# instances made meanwhile.
UNBUILT_USES = {
    "PyModel": (["obj.name", "obj.add_variable('y')", "obj.objective = x", "obj.evaluate(solution)"],
                ["ov.PyPassManager([ov.PyMaxBiasAnalysis()]).run(obj)", "ov.PyLpTranslator.from_ov(obj)"]),
    "PyEnvironment": (["obj.num_variables", "obj.get_variable('x')", "obj == env"],
                      ["ov.PyVariable('y', ov.PyVtype.Binary, env=obj)", "ov.PyModel('n', ov.PySense.Min, obj)"]),
    "PyVariable": (["obj.name", "obj.inv()", "obj + 1", "1 - obj", "x * obj", "obj <= 1"],
                   ["ov.quicksum([x, obj])", "model.objective = obj"]),
    "PyExpression": (["obj.get_offset()", "obj.num_variables", "obj * 2", "obj += 1", "obj == x"],
                     ["ov.quicksum([x, obj])", "ov.quicksum([obj, x])", "model.objective = obj"]),
    "PySolution": (["len(obj)", "obj.best()", "obj.samples", "obj[0]"], ["model.evaluate(obj)"]),
    "PyBounds": (["obj.lower", "obj == ov.PyBounds()"], ["ov.PyVariable('y', ov.PyVtype.Real, bounds=obj, env=env)"]),
    "PyMaxBiasAnalysis": (["obj.name()", "obj.run(model, ov.PyPassContext())"],
                          ["ov.PyPassManager([obj])", "ov.PyPipeline('p', [obj])"]),
    "PyPipeline": (["obj.passes()", "obj.add(ov.PyMaxBiasAnalysis())", "str(obj)"],
                   ["ov.PyPassManager([obj])", "ov.PyControlFlowPlan('p', [obj])"]),
    "PyModelMetadata": (["len(obj)", "obj['k']", "obj.set_item('k', 1)", "obj.to_dict()"], ["model._metadata = obj"]),
}


@pytest.mark.parametrize("cls, subclass", [(name, False) for name in UNBUILT_USES] + [("PyModel", True)])
def test_instance_whose_payload_was_never_built(cls, subclass):
    own, argument = UNBUILT_USES[cls]
    script = f"""
import gc
import _ov as ov
env = ov.PyEnvironment()
x = ov.PyVariable("x", ov.PyVtype.Binary, env=env)
model = ov.PyModel("m", ov.PySense.Min, env)
model.objective = x
solution = ov.PySolution.from_dict({{"x": 1.0}}, env, None, None, None, None, None, None)
cls = ov.{cls}
cls.__new__ = staticmethod(lambda cls, *args, **kwargs: object.__new__(cls))
if {subclass}:
    class Sub(cls):
        pass
    cls = Sub
obj = cls()
assert type(obj) is cls

def refused(use, text):
    try:
        exec(use, globals())
    except TypeError as err:
        assert text in str(err), (use, str(err))
    else:
        raise AssertionError(use + " was accepted")

for use in {own!r}:
    refused(use, "object is not initialized")
for use in {argument!r}:
    refused(use, "")
for show in (str, repr, hash, bool):
    try:
        show(obj)  # the class's own slot refuses; one inherited from object works
    except TypeError as err:
        assert "not initialized" in str(err) or "unhashable" in str(err), str(err)
del obj
gc.collect()
print("freed")
"""
    done = run_fresh(script, timeout=60)
    assert (done.returncode, done.stdout.strip(), done.stderr) == (0, "freed", "")


def test_failed_attribute_filling_is_retried():
    T.set_flaky_failures(1)
    with pytest.raises(RuntimeError) as info:
        T.class_type("FlakyAttrs")
    exc = info.value
    assert str(exc) == "An error occurred while initializing class FlakyAttrs"
    assert str(exc.__cause__) == "An error occurred while initializing `FlakyAttrs.value`"
    assert type(exc.__cause__.__cause__) is ValueError
    assert T.class_type("FlakyAttrs").value == 7


def test_fault_in_attribute_filling_is_retried(ov_copy):
    T.set_attr_faults(1)
    with pytest.raises(ov_copy.PyInternalPanicError, match="^internal panic: class attribute fault$"):
        T.class_type("FaultyAttrs")
    # The same thread tries again and gets the class with its attribute.
    assert T.class_type("FaultyAttrs").value == 7


def test_threads_creating_one_class_get_one_type():
    calls = []

    def factory():
        calls.append(1)
        time.sleep(0.05)  # gives the lock up while the class is half made
        return len(calls)

    T.set_slow_factory(factory)
    types_seen = []
    threads = [threading.Thread(target=lambda: types_seen.append(T.class_type("SlowAttrs")))
               for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=10)
    assert len(types_seen) == 4 and all(t is types_seen[0] for t in types_seen)
    assert types_seen[0].value in range(1, len(calls) + 1)


@pytest.mark.parametrize("name, middle, root", [
    ("BadDict", "An error occurred while initializing `BadDict.__dict__`", TypeError),
    ("BadBase", None, TypeError),
])
def test_failed_type_creation(name, middle, root):
    with pytest.raises(RuntimeError) as info:
        T.class_type(name)
    assert str(info.value) == f"An error occurred while initializing class {name}"
    cause = info.value.__cause__
    if middle is not None:
        assert str(cause) == middle
        cause = cause.__cause__
    assert type(cause) is root


def test_type_failure_inside_an_operation_is_a_fault(ov_copy, monkeypatch, capfd):
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: seen.append(u.exc_value))
    with pytest.raises(ov_copy.PyInternalPanicError) as info:
        T.make_instance("BadBase")
    assert str(info.value) == "internal panic: failed to create type object for `BadBase`"
    assert [str(e) for e in seen] == ["An error occurred while initializing class BadBase"]
    assert type(T.make_instance("Sealed")) is T.Sealed


# ---- converters ----

class Holder:
    def __init__(self, held):
        self._probe = held


class Raising:
    @property
    def _probe(self):
        raise ValueError("never surfaces")


@pytest.mark.parametrize("make", [
    lambda: 5,
    lambda: Holder(Holder(T.Probe(1))),  # one level only
    lambda: Raising(),
    lambda: Holder(None),
])
def test_converter_refusals(make):
    with pytest.raises(TypeError) as info:
        T.take_probe(make())
    assert str(info.value) == "Expected (Py)Probe"
    assert info.value.__notes__ == ["while processing 'probe'"]


def test_converter_accepts_instances_and_holders(probe):
    assert T.take_probe(probe) == 5
    assert T.take_probe(Holder(probe)) == 5
    # An exclusively borrowed instance is refused like any other object.
    with pytest.raises(TypeError) as info:
        probe.exclusive_call(lambda: T.take_probe(Holder(probe)))
    assert info.value.args == ("Expected (Py)Probe",)


def test_optional_converter():
    assert T.take_optional_probe(None) is None
    assert T.take_optional_probe(T.Probe(2)) == 2
    with pytest.raises(TypeError) as info:
        T.take_optional_probe(5)
    assert info.value.__notes__ == ["while processing 'probe'"]


# ---- module body ----

@pytest.mark.parametrize("obj, message", [
    (5, "'int' object is not an instance of 'module'"),
    (None, "'None' is not an instance of 'module'"),
])
def test_module_exec_refuses_non_modules(obj, message):
    with pytest.raises(TypeError) as info:
        T.module_exec(obj)
    assert str(info.value) == message


def test_module_exec_fills_any_module(ov_copy):
    module = types.ModuleType("elsewhere")
    assert T.module_exec(module) == 0
    assert module.__all__ == ov_copy.__all__
    assert module.PyVtype is ov_copy.PyVtype and module.PyDecodeError is ov_copy.PyDecodeError


def test_module_body_stops_at_the_first_failure():
    module = types.ModuleType("bad")
    module.__all__ = ()
    with pytest.raises(TypeError, match="^'tuple' object is not an instance of 'list'$"):
        T.module_exec(module)
    assert not hasattr(module, "__version__")


def test_deferred_release_happens_on_the_next_call():
    class Thing:
        pass

    thing = Thing()
    ref = weakref.ref(thing)
    T.defer_release(thing)
    del thing
    assert ref() is not None  # one reference waits in the queue
    T.probe_hook_calls()  # any call drains it
    assert ref() is None


def test_module_add():
    module = types.ModuleType("m")
    T.module_add(module, "a", 1)
    names = module.__all__
    T.module_add(module, "b", 2)
    assert module.__all__ is names and names == ["a", "b"] and module.b == 2

    module.__all__ = ("x",)
    with pytest.raises(TypeError, match="^'tuple' object is not an instance of 'list'$"):
        T.module_add(module, "c", 3)
    assert not hasattr(module, "c")

    class Failing(types.ModuleType):
        def __getattribute__(self, name):
            if name == "__all__":
                raise KeyError("not an AttributeError")
            return super().__getattribute__(name)

    with pytest.raises(KeyError):
        T.module_add(Failing("f"), "d", 4)


def test_module_add_edge_cases():
    class NoAll(types.ModuleType):
        def __getattribute__(self, name):
            if name == "__all__":
                raise type("Missing", (AttributeError,), {})("subclass")
            return super().__getattribute__(name)

    # Any AttributeError, a subclass included, creates the list.
    module = NoAll("n")
    T.module_add(module, "a", 1)
    assert module.__dict__["__all__"] == ["a"] and module.a == 1

    class Refusing(types.ModuleType):
        def __setattr__(self, name, value):
            if name == "b":
                raise ValueError("refused")
            super().__setattr__(name, value)

    # The name goes into __all__ before the attribute is set, and stays there.
    module = Refusing("r")
    with pytest.raises(ValueError, match="^refused$"):
        T.module_add(module, "b", 2)
    assert module.__all__ == ["b"] and not hasattr(module, "b")


def test_module_function_record():
    module = types.ModuleType("holder")
    T.add_function(module)
    f = module.probe_function
    assert module.__all__ == ["probe_function"]
    assert (f.__name__, f.__module__) == ("probe_function", "holder")
    assert f.__text_signature__ == "(iterable, start=None)" and f.__doc__ is None
    assert f.__self__ is None  # a static record
    assert f([1], start=2) == ([1], 2)
    with pytest.raises(TypeError, match=r"^probe_function\(\) missing 1 required positional argument: 'iterable'$"):
        f()


# ---- one-time cells ----

def test_one_time_cell_under_contention():
    calls = []

    def factory():
        calls.append(1)
        time.sleep(0.05)  # gives the lock up: waiters must not hold it
        return object()

    results = []
    threads = [threading.Thread(target=lambda: results.append(T.once_get(0, factory))) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=10)
    assert not any(t.is_alive() for t in threads)
    assert len(calls) == 1 and len(results) == 8 and all(r is results[0] for r in results)


def test_one_time_cell_retries_after_failure():
    attempts = []

    def factory():
        attempts.append(1)
        if len(attempts) == 1:
            raise ValueError("first attempt fails")
        return "made"

    with pytest.raises(ValueError):
        T.once_get(1, factory)
    assert T.once_get(1, factory) == "made"
    assert T.once_get(1, factory) == "made" and len(attempts) == 2
