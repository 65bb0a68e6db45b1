import datetime

import pytest

from _ov import PyOrvoModelError, PySubTimer, PyTimer, PyTiming

UTC = datetime.timezone.utc


def test_class_and_method_texts():
    assert PyTimer.__text_signature__ == "()"
    assert PyTimer.__doc__ == ""
    assert PyTimer.start.__text_signature__ == "()"
    assert PyTimer.start.__doc__ == (
        "Create a timer that starts counting immediately.\n\nReturns\n-------\nTimer\n    The timer.")
    assert PyTimer.record.__text_signature__ == "($self, timing)"
    assert PyTimer.record.__doc__ is None
    assert PyTimer.stop.__text_signature__ == "($self)"
    assert PyTimer.stop.__doc__ == (
        "Stop the timer, and get the resulting `Timing` object.\n\nReturns\n-------\nTiming\n"
        "    The timing object that holds the start and end time.")
    assert PySubTimer.__doc__ is None and PySubTimer.__text_signature__ is None
    assert PySubTimer.stop.__text_signature__ == "($self)" and PySubTimer.stop.__doc__ is None


@pytest.mark.parametrize("make", [PyTimer, PyTimer.start], ids=["constructor", "start"])
def test_timing_of_a_timer_stopped_at_once(make):
    t = make().stop()
    assert type(t) is PyTiming
    assert t.start.tzinfo is UTC and t.end.tzinfo is UTC
    assert t.start <= t.end
    assert 0.0 <= t.total < 1.0
    # Both times are truncated to microseconds, so they differ from the total by less than one.
    assert abs((t.end - t.start).total_seconds() - t.total) < 1e-6
    assert str(t) == f"Timing(total={t.total!r}, )".replace("e-0", "e-")


def test_each_stop_is_a_snapshot_from_the_same_start():
    timer = PyTimer()
    first = timer.stop()
    timer.record("late").stop()
    second = timer.stop()
    assert first.start == second.start
    assert second.end >= first.end and second.total >= first.total
    assert first.get("late") == [] and len(second.get("late")) == 1
    # Editing a returned timing does not reach the timer.
    second["late"] = 99.0
    assert timer.stop().get("late") != [99.0]


def test_sub_timers_append_in_the_order_of_their_stops():
    timer = PyTimer()
    outer = timer.record("x")
    inner = timer.record("")
    unused = timer.record("never")
    again = timer.record("x")
    values = [again.stop(), inner.stop(), outer.stop()]
    assert all(type(v) is float and v >= 0.0 for v in values)
    t = timer.stop()
    assert t.get("x") == [values[0], values[2]]
    assert t.get("") == [values[1]]
    assert t.total_for("never") is None
    # "x" keeps the place it entered first, before "".
    assert str(t).index("x=") < str(t).index(", =")
    del unused


def test_second_stop_of_a_sub_timer_fails_and_records_nothing():
    timer = PyTimer()
    sub = timer.record("a")
    sub.stop()
    with pytest.raises(PyOrvoModelError) as info:
        sub.stop()
    assert str(info.value) == "internal OrvoModel error: 'timer already stopped'"
    assert len(timer.stop().get("a")) == 1


def test_sub_timer_outlives_its_timer():
    sub = PyTimer().record("a")
    assert sub.stop() >= 0.0


@pytest.mark.parametrize("call, param", [
    (lambda: PyTimer(1), None),
    (lambda: PyTimer.start(1), None),
    (lambda: PyTimer().record(), None),
    (lambda: PyTimer().stop(1), None),
    (lambda: PyTimer().record("a").stop(1), None),
    (lambda: PyTimer().record(b"a"), "timing"),
    (lambda: PySubTimer(), None),
])
def test_argument_errors(call, param):
    with pytest.raises(TypeError) as info:
        call()
    if param is not None:
        assert str(info.value) == "'bytes' object is not an instance of 'str'"
        assert info.value.__notes__ == [f"while processing '{param}'"]
